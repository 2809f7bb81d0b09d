// Small labelled form rows shared by the settings sections.

import { useState, type ReactNode } from "react";
import { settingsInputClass, settingsLabelClass } from "./classes";

export function CheckRow({ label, checked, onChange, name }: { label: string; checked: boolean; onChange: (on: boolean) => void; name?: string }) {
  return (
    <label className="flex items-center gap-2 cursor-pointer text-[12px] text-[var(--text)]">
      <input type="checkbox" name={name} checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

export function FieldRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-3">
      <span className={settingsLabelClass}>{label}</span>
      {children}
    </div>
  );
}

/**
 * A number field whose every change is handed on at once. While it has the focus it
 * shows what is being typed rather than the clamped value, so that typing 16 into a
 * field clamped to 8..24 does not turn the first "1" into 8 and end at 86 → 24;
 * leaving it shows the stored value.
 */
export function NumberRow(props: { label: string; value: number; min: number; max: number; onChange: (text: string) => void; name?: string }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <FieldRow label={props.label}>
      <input
        type="number"
        name={props.name}
        className={`${settingsInputClass} w-24`}
        min={props.min}
        max={props.max}
        step={1}
        value={draft ?? props.value}
        onChange={(e) => {
          setDraft(e.target.value);
          props.onChange(e.target.value);
        }}
        onBlur={() => setDraft(null)}
      />
    </FieldRow>
  );
}

export function TextRow(props: {
  label: string;
  value: string;
  placeholder?: string;
  password?: boolean;
  onChange: (text: string) => void;
  name?: string;
  /** Hands the text on only when the field is left or Enter is pressed, and only when it changed. */
  commitOnBlur?: boolean;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft !== null && draft !== props.value) props.onChange(draft);
    setDraft(null);
  };
  return (
    <div className="space-y-1">
      <span className={settingsLabelClass}>{props.label}</span>
      <input
        type={props.password ? "password" : "text"}
        name={props.name}
        className={`${settingsInputClass} w-full`}
        value={draft ?? props.value}
        placeholder={props.placeholder}
        onChange={(e) => (props.commitOnBlur ? setDraft(e.target.value) : props.onChange(e.target.value))}
        onBlur={props.commitOnBlur ? commit : undefined}
        onKeyDown={props.commitOnBlur ? (e) => e.key === "Enter" && commit() : undefined}
      />
    </div>
  );
}
