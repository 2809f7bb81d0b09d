// A labelled number field of the drawing sheets: it shows the typed text while it is
// edited and writes the entry rule's result (fallback, then clamp) at each change.
import { useState } from "react";
import { numberEntry } from "./shapeOps";

export const sheetRowClass = "flex items-center justify-between gap-3 text-[12px] text-[var(--text)]";
export const sheetInputClass = "w-24 h-7 px-1 rounded border border-[var(--border)] bg-transparent text-[12px] text-[var(--text)]";

export function NumberRow(p: { label: string; title?: string; value: number; min: number; max?: number; step: number; fallback: number; onValue: (v: number) => void; name?: string }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <label className={sheetRowClass} title={p.title}>
      <span>{p.label}</span>
      <input
        type="number"
        name={p.name}
        className={sheetInputClass}
        min={p.min}
        max={p.max}
        step={p.step}
        value={draft ?? p.value}
        onChange={(e) => {
          setDraft(e.target.value);
          p.onValue(numberEntry(e.target.value, p.fallback, p.min, p.max));
        }}
        onBlur={() => setDraft(null)}
      />
    </label>
  );
}
