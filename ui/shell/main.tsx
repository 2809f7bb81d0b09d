import { createRoot } from "react-dom/client";
import "./styles.css";

function App() {
  return <div className="text-gray-300 p-4">Ordvane</div>;
}

createRoot(document.getElementById("root")!).render(<App />);
