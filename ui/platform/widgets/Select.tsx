import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { ChevronDown, Check } from "lucide-react";
import { initialHighlight, selectDisplayText, selectKey, selectMenuPlacement, type MenuPlacement, type SelectOption } from "./selectModel";

export type { SelectOption } from "./selectModel";

export interface SelectProps {
  value: string;
  onChange: (value: string) => void;
  options: readonly SelectOption[];
  className?: string;
  placeholder?: string;
  maxHeight?: number;
  menuMinWidth?: number;
  menuZIndex?: number;
  compact?: boolean;
}

export function Select({
  value,
  onChange,
  options,
  className = "",
  placeholder,
  maxHeight = 220,
  menuMinWidth,
  menuZIndex = 100000,
  compact = false,
}: SelectProps) {
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [place, setPlace] = useState<MenuPlacement | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  const measure = useCallback(() => {
    const r = buttonRef.current?.getBoundingClientRect();
    if (r) setPlace(selectMenuPlacement(r, window.innerWidth, window.innerHeight, maxHeight, menuMinWidth ?? 0));
  }, [maxHeight, menuMinWidth]);

  const openMenu = () => {
    setHighlight(initialHighlight(value, options));
    setOpen(true);
  };
  const close = (focusButton = false) => {
    setOpen(false);
    if (focusButton) buttonRef.current?.focus();
  };
  const choose = (i: number) => {
    const o = options[i];
    setOpen(false);
    if (o) onChange(o.value);
  };

  useLayoutEffect(() => {
    if (open) measure();
  }, [open, measure]);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (target && (buttonRef.current?.contains(target) || menuRef.current?.contains(target))) return;
      setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    window.addEventListener("resize", measure);
    window.addEventListener("scroll", measure, true);
    return () => {
      document.removeEventListener("mousedown", onPress);
      window.removeEventListener("resize", measure);
      window.removeEventListener("scroll", measure, true);
    };
  }, [open, measure]);

  useEffect(() => {
    if (!open) return;
    menuRef.current?.querySelector<HTMLElement>(`[data-index="${highlight}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [open, highlight]);

  const onKeyDown = (e: KeyboardEvent) => {
    const action = selectKey(e.key, open, highlight, options.length);
    if (action.kind === "none") return;
    e.preventDefault();
    if (action.kind === "open") openMenu();
    else if (action.kind === "move") setHighlight(action.index);
    else if (action.kind === "choose") choose(action.index);
    else close(true);
  };

  const text = selectDisplayText(value, options, placeholder);
  const size = compact ? "text-[11px] px-1.5 gap-1" : "text-[12px] px-2 gap-1.5";

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => (open ? close() : openMenu())}
        onKeyDown={onKeyDown}
        className={`panel-input flex h-7 w-full items-center justify-between cursor-pointer ${size} ${className}`.trim()}
      >
        <span className="truncate text-left">{text}</span>
        <ChevronDown size={compact ? 12 : 14} className="shrink-0 text-[var(--text-dim)] transition-transform" style={{ transform: open ? "rotate(180deg)" : undefined }} />
      </button>
      {open &&
        place &&
        createPortal(
          <div
            ref={menuRef}
            role="listbox"
            data-darkselect-menu="true"
            className="panel-glass animate-popover-in overflow-y-auto rounded-[var(--radius)] p-1"
            style={{
              position: "fixed",
              left: place.left,
              width: place.width,
              maxHeight: place.maxHeight,
              top: place.top,
              bottom: place.bottom,
              zIndex: menuZIndex,
            }}
          >
            {options.map((o, i) => {
              const selected = o.value === value;
              return (
                <div
                  key={`${o.value}\u0000${i}`}
                  role="option"
                  aria-selected={selected}
                  data-index={i}
                  data-highlighted={i === highlight || undefined}
                  onMouseEnter={() => setHighlight(i)}
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => choose(i)}
                  className={`flex cursor-pointer items-center gap-2 rounded px-2 ${compact ? "py-1 text-[11px]" : "py-1.5 text-[12px]"} ${
                    i === highlight ? "bg-[var(--accent)]/10" : ""
                  } ${selected ? "text-[var(--accent)]" : "text-[var(--text)]"}`}
                >
                  <span className="min-w-0 flex-1 truncate">{o.label}</span>
                  {selected && <Check size={12} className="shrink-0" />}
                </div>
              );
            })}
          </div>,
          document.body,
        )}
    </>
  );
}
