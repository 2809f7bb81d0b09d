import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { createPortal } from "react-dom";
import { useI18n } from "../i18n/I18nProvider";
import { COLOR_PALETTE, colorToHsva, hexToRgb, hsvaToColor, hsvToRgb, parseColor, pickerPopupPosition, rgbToHsv, type Hsva } from "./color";

export interface ColorPickerProps {
  value: string;
  onChange?: (event: { target: { value: string } }) => void;
  onValueChange?: (value: string) => void;
  className?: string;
  title?: string;
  disabled?: boolean;
}

const CHECKER =
  "linear-gradient(45deg, rgba(120,120,120,0.25) 25%, transparent 25%, transparent 75%, rgba(120,120,120,0.25) 75%), " +
  "linear-gradient(45deg, rgba(120,120,120,0.25) 25%, transparent 25%, transparent 75%, rgba(120,120,120,0.25) 75%)";

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));
/** A number field's text as a channel: not a number counts as 0; clamped to 0..255. */
const channel = (text: string) => {
  const n = Number(text);
  return text.trim() === "" || !Number.isFinite(n) ? 0 : clamp(n, 0, 255);
};

/** The swatch button's classes: the caller's, plus a default width and height unless it sets them. */
export function swatchClassName(className?: string): string {
  const classes = (className ?? "").split(/\s+/).filter(Boolean);
  const hasWidth = classes.some((c) => /^(min-w-|max-w-|w-)/.test(c));
  const hasHeight = classes.some((c) => /^(min-h-|max-h-|h-)/.test(c));
  const parts = [className ? className : "rounded border border-[var(--border)] cursor-pointer", "relative overflow-hidden shrink-0"];
  if (!hasWidth) parts.push("w-10");
  if (!hasHeight) parts.push("h-8");
  if (classes.includes("w-full")) parts.push("min-w-10");
  return parts.join(" ");
}

export function ColorPicker({ value, onChange, onValueChange, className, title, disabled }: ColorPickerProps) {
  const { t } = useI18n();
  const [hsva, setHsva] = useState<Hsva>(() => colorToHsva(value));
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState({ top: 0, left: 0 });
  const wrapRef = useRef<HTMLDivElement>(null);
  const popupRef = useRef<HTMLDivElement>(null);
  const squareRef = useRef<HTMLDivElement>(null);
  const callbacks = useRef({ onChange, onValueChange });
  callbacks.current = { onChange, onValueChange };

  useEffect(() => setHsva(colorToHsva(value)), [value]);

  const commit = useCallback((next: Hsva) => {
    setHsva(next);
    const text = hsvaToColor(next);
    callbacks.current.onValueChange?.(text);
    callbacks.current.onChange?.({ target: { value: text } });
  }, []);

  const place = useCallback(() => {
    const r = wrapRef.current?.getBoundingClientRect();
    if (r) setPos(pickerPopupPosition(r, window.innerWidth, window.innerHeight));
  }, []);

  useLayoutEffect(() => {
    if (open) place();
  }, [open, place]);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (target && (wrapRef.current?.contains(target) || popupRef.current?.contains(target))) return;
      setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("keydown", onKey);
    window.addEventListener("resize", place);
    document.addEventListener("scroll", place, true);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("resize", place);
      document.removeEventListener("scroll", place, true);
    };
  }, [open, place]);

  const hsvaRef = useRef(hsva);
  hsvaRef.current = hsva;
  const pickInSquare = useCallback(
    (clientX: number, clientY: number) => {
      const r = squareRef.current?.getBoundingClientRect();
      if (!r) return;
      const s = clamp((clientX - r.left) / Math.max(1, r.width), 0, 1);
      const v = clamp(1 - (clientY - r.top) / Math.max(1, r.height), 0, 1);
      commit({ ...hsvaRef.current, s, v });
    },
    [commit],
  );
  const onSquareDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    pickInSquare(e.clientX, e.clientY);
    const move = (ev: MouseEvent) => pickInSquare(ev.clientX, ev.clientY);
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };

  const rgb = hsvToRgb(hsva.h, hsva.s, hsva.v);
  const setChannel = (key: "r" | "g" | "b", n: number) => {
    const next = { ...rgb, [key]: n };
    commit({ ...rgbToHsv(next.r, next.g, next.b), a: hsva.a });
  };
  const shown = parseColor(value);
  const shownRgb = hexToRgb(shown.hex);
  const full = (className ?? "").split(/\s+/).includes("w-full");

  const row = (label: string, val: number, set: (n: number) => void) => (
    <div className="flex items-center gap-2" key={label}>
      <span className="w-3 text-[11px] text-[var(--text-dim)]">{label}</span>
      <input
        type="range"
        min={0}
        max={255}
        step={1}
        value={val}
        aria-label={label}
        onChange={(e) => set(channel(e.target.value))}
        className="flex-1 accent-[var(--accent)]"
      />
      <input
        type="number"
        min={0}
        max={255}
        value={val}
        aria-label={`${label} value`}
        onChange={(e) => set(channel(e.target.value))}
        className="h-6 w-14 px-1.5 rounded panel-input text-[11px] tabular-nums"
      />
    </div>
  );

  return (
    <div ref={wrapRef} className={full ? "relative flex items-center w-full min-w-[2.5rem]" : "relative inline-flex items-center"}>
      <button
        type="button"
        title={title}
        disabled={disabled}
        className={swatchClassName(className)}
        style={{ backgroundImage: CHECKER, backgroundSize: "10px 10px", backgroundPosition: "0 0, 5px 5px" }}
        onClick={() => {
          if (!disabled) setOpen((o) => !o);
        }}
      >
        <span
          className="absolute inset-0"
          style={{ background: `rgba(${shownRgb.r}, ${shownRgb.g}, ${shownRgb.b}, ${shown.alpha.toFixed(3)})` }}
        />
      </button>
      {open &&
        createPortal(
          <div
            ref={popupRef}
            data-alpha-color-popup="true"
            onMouseDown={(e) => e.stopPropagation()}
            className="rounded border border-[var(--border)] bg-[var(--surface)] p-2 shadow-2xl text-[var(--text)]"
            style={{ position: "fixed", top: pos.top, left: pos.left, width: 360, zIndex: 100000 }}
          >
            <div className="flex gap-2" style={{ height: 160 }}>
              <div
                ref={squareRef}
                className="relative flex-1 rounded cursor-crosshair"
                style={{
                  background: `linear-gradient(to top, #000, transparent), linear-gradient(to right, #fff, transparent), hsl(${hsva.h} 100% 50%)`,
                }}
                onMouseDown={onSquareDown}
              >
                <span
                  className="absolute w-3 h-3 rounded-full border-2 border-white shadow pointer-events-none"
                  style={{ left: `${hsva.s * 100}%`, top: `${(1 - hsva.v) * 100}%`, transform: "translate(-50%, -50%)" }}
                />
              </div>
              <input
                type="range"
                min={0}
                max={360}
                step={1}
                value={Math.round(hsva.h)}
                title="Hue"
                aria-label="Hue"
                onChange={(e) => commit({ ...hsva, h: Number(e.target.value) })}
                style={{ width: 20, writingMode: "vertical-lr", direction: "rtl" }}
              />
            </div>
            <div className="mt-2 space-y-1">
              {row("R", rgb.r, (n) => setChannel("r", n))}
              {row("G", rgb.g, (n) => setChannel("g", n))}
              {row("B", rgb.b, (n) => setChannel("b", n))}
              {row("A", Math.round(hsva.a * 255), (n) => commit({ ...hsva, a: n / 255 }))}
            </div>
            <div className="mt-2 flex items-center justify-between text-[11px]">
              <span className="tabular-nums" data-testid="color-text">
                {hsvaToColor(hsva)} ({Math.round(hsva.a * 100)}%)
              </span>
              <button type="button" className="h-6 px-2 text-[11px] rounded panel-input cursor-pointer" onClick={() => setOpen(false)}>
                OK
              </button>
            </div>
            <div className="mt-2 pt-2 border-t border-[var(--border)]">
              <div className="mb-1 text-[11px] text-[var(--text-dim)]">{t("misc.palette")}</div>
              <div className="grid gap-1" style={{ gridTemplateColumns: "repeat(12, 20px)" }}>
                {COLOR_PALETTE.map((hex) => (
                  <button
                    type="button"
                    key={hex}
                    title={hex}
                    className="w-5 h-5 rounded-sm border border-[var(--border)] cursor-pointer"
                    style={{ background: hex }}
                    onClick={() => {
                      const { r, g, b } = hexToRgb(hex);
                      commit({ ...rgbToHsv(r, g, b), a: hsva.a });
                    }}
                  />
                ))}
              </div>
            </div>
          </div>,
          document.body,
        )}
    </div>
  );
}
