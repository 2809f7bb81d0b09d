// Small controls of the two chart panels: a number field that hands on every change
// while showing what is typed, and a labelled colour field with its picker.

import { useEffect, useState, type ReactNode } from "react";
import { ColorPicker } from "../../platform/widgets/ColorPicker";
import { settingsInputClass, settingsLabelClass } from "../../platform/widgets/classes";
import { parseHexColorInput } from "./panelModel";

export function Row({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-3">
      <span className={settingsLabelClass}>{label}</span>
      {children}
    </div>
  );
}

export function NumberField(props: {
  value: number | string;
  onChange: (text: string) => void;
  min?: number;
  max?: number;
  step?: number;
  placeholder?: string;
  name?: string;
  className?: string;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="number"
      name={props.name}
      className={`${settingsInputClass} ${props.className ?? "w-24"}`}
      min={props.min}
      max={props.max}
      step={props.step ?? 1}
      placeholder={props.placeholder}
      value={draft ?? props.value}
      onChange={(e) => {
        setDraft(e.target.value);
        props.onChange(e.target.value);
      }}
      onBlur={() => setDraft(null)}
    />
  );
}

/** A colour text field (applied on leaving it or on Enter; an unreadable text shows the value again) beside a picker. */
export function ColorField({ value, onChange, name }: { value: string; onChange: (color: string) => void; name?: string }) {
  const [text, setText] = useState((value ?? "").toUpperCase());
  useEffect(() => setText((value ?? "").toUpperCase()), [value]);
  const commit = () => {
    const c = parseHexColorInput(text);
    if (c) {
      setText(c);
      if (c !== (value ?? "").toUpperCase()) onChange(c);
    } else setText((value ?? "").toUpperCase());
  };
  return (
    <div className="flex items-center gap-1.5">
      <input
        type="text"
        name={name}
        className={`${settingsInputClass} font-mono`}
        style={{ height: 28, width: 96, fontSize: 11 }}
        placeholder="#RRGGBB"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") (e.target as HTMLInputElement).blur();
        }}
      />
      <ColorPicker value={value} onValueChange={(c) => onChange(c.toUpperCase())} className="h-7 w-8 rounded border border-[var(--border)] cursor-pointer" />
    </div>
  );
}

export function ColorRow({ label, value, onChange, name }: { label: string; value: string; onChange: (c: string) => void; name?: string }) {
  return (
    <Row label={label}>
      <ColorField value={value} onChange={onChange} name={name} />
    </Row>
  );
}
