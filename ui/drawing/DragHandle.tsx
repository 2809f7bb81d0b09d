// The grip of a floating bar: a press on it, then every move of the mouse anywhere,
// reports how far the mouse went since the last report, until the button is released.
import { useEffect, useRef } from "react";

export function DragHandle({ title, onDrag }: { title: string; onDrag: (dx: number, dy: number) => void }) {
  const drag = useRef<{ x: number; y: number } | null>(null);
  const onDragRef = useRef(onDrag);
  onDragRef.current = onDrag;
  useEffect(() => {
    const move = (e: MouseEvent) => {
      const d = drag.current;
      if (!d) return;
      drag.current = { x: e.clientX, y: e.clientY };
      onDragRef.current(e.clientX - d.x, e.clientY - d.y);
    };
    const up = () => {
      drag.current = null;
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    return () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
  }, []);
  return (
    <span
      className="cursor-move select-none px-1 text-[var(--text-dim)]"
      title={title}
      onMouseDown={(e) => {
        e.stopPropagation();
        e.preventDefault();
        drag.current = { x: e.clientX, y: e.clientY };
      }}
    >
      ⋮⋮
    </span>
  );
}
