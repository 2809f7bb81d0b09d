// The number fields of the indicator forms. Typing and stepping change only the
// text; leaving the field (or Enter) commits, Escape puts the stored value back.
// The field never bounds typed numbers: the forms clamp what is committed.

import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { committedMinNumber, committedNumber, shownText } from "./numberCommit";

const DEFAULT_CLASS = "w-[96px] h-7 px-2 rounded panel-input text-[12px]";

export interface NumberFieldProps {
  value: number;
  onChange: (value: number) => void;
  step?: number | "any";
  min?: number;
  max?: number;
  placeholder?: string;
  className?: string;
  name?: string;
}

function useEditText(value: number, placeholder?: string) {
  const [text, setText] = useState(() => shownText(value, placeholder));
  const focused = useRef(false);
  useEffect(() => {
    if (!focused.current) setText(shownText(value, placeholder));
  }, [value, placeholder]);
  return { text, setText, focused };
}

export function NumberField({ value, onChange, step = "any", min, max, placeholder, className, name }: NumberFieldProps) {
  const { text, setText, focused } = useEditText(value, placeholder);
  const escaped = useRef(false);
  const valueRef = useRef(value);
  valueRef.current = value;
  const onBlur = () => {
    focused.current = false;
    if (escaped.current) {
      escaped.current = false;
      setText(shownText(valueRef.current, placeholder));
      return;
    }
    const n = committedNumber(text);
    if (n !== null) onChange(n);
    // the stored value shows again, also when the form kept the value it had
    setText(shownText(valueRef.current, placeholder));
    queueMicrotask(() => {
      if (!focused.current) setText(shownText(valueRef.current, placeholder));
    });
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") e.currentTarget.blur();
    else if (e.key === "Escape") {
      escaped.current = true;
      setText(shownText(valueRef.current, placeholder));
      e.currentTarget.blur();
    }
  };
  return (
    <input
      type="number"
      name={name}
      className={className ?? DEFAULT_CLASS}
      value={text}
      step={step}
      min={min}
      max={max}
      placeholder={placeholder}
      onFocus={() => (focused.current = true)}
      onChange={(e) => setText(e.target.value)}
      onBlur={onBlur}
      onKeyDown={onKeyDown}
    />
  );
}

export function MinNumberField({ value, onChange, step = 1, min, className }: { value: number; onChange: (v: number) => void; step?: number; min?: number; className?: string }) {
  const { text, setText, focused } = useEditText(value);
  const valueRef = useRef(value);
  valueRef.current = value;
  const onBlur = () => {
    focused.current = false;
    const n = committedMinNumber(text, min);
    if (n !== null) onChange(n);
    setText(shownText(valueRef.current));
    queueMicrotask(() => {
      if (!focused.current) setText(shownText(valueRef.current));
    });
  };
  return (
    <input
      type="number"
      className={className ?? DEFAULT_CLASS}
      value={text}
      step={step}
      min={min}
      onFocus={() => (focused.current = true)}
      onChange={(e) => setText(e.target.value)}
      onBlur={onBlur}
      onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
    />
  );
}
