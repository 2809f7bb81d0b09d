// Closes an open panel on Escape, listening on the document (or the window).
import { useEffect } from "react";

export function useEscapeClose(open: boolean, onClose: () => void, on: "document" | "window" = "document"): void {
  useEffect(() => {
    if (!open) return;
    const target: Window | Document = on === "window" ? window : document;
    const onKey = (e: Event) => {
      if ((e as KeyboardEvent).key === "Escape") onClose();
    };
    target.addEventListener("keydown", onKey);
    return () => target.removeEventListener("keydown", onKey);
  }, [open, onClose, on]);
}
