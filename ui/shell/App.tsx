import { useEffect, useState } from "react";
import { invoke } from "./bridge";

type Backend = { state: "waiting" } | { state: "ok"; answer: string } | { state: "failed"; error: string };

// The application root. For now it asks the backend for a ping once and shows the answer.
export function App() {
  const [backend, setBackend] = useState<Backend>({ state: "waiting" });

  useEffect(() => {
    invoke<string>("ping").then(
      (answer) => setBackend({ state: "ok", answer: String(answer) }),
      (error) => {
        console.error("[App] ping failed:", error);
        setBackend({ state: "failed", error: String(error) });
      },
    );
  }, []);

  useEffect(() => {
    if (backend.state === "waiting") return;
    document.getElementById("splash")?.classList.add("fade-out");
  }, [backend.state]);

  return (
    <div className="flex h-full items-center justify-center bg-[#161b22] font-sans text-sm text-gray-300">
      <div id="backend-status" data-state={backend.state} className="rounded border border-white/10 px-4 py-3">
        {backend.state === "waiting" && "Connecting to the backend…"}
        {backend.state === "ok" && `Backend answered: ${backend.answer}`}
        {backend.state === "failed" && `Backend did not answer: ${backend.error}`}
      </div>
    </div>
  );
}
