// The heatmap's two pieces of interface: the hover table with the exact sizes
// around the pointer, and the low/peak control over the colour scale.

import { memo, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import { formatPriceLabel, isLightColor } from "../chart/helpers";
import { clampLow, clampPeak, formatHeatmapValue, heatmapScaleColor, heatmapScaleStops, sliderClick, sliderPositions, sliderValueAt, type HeatmapTooltipState } from "./heatmapModel";

const cell = { border: "1px solid rgba(255,255,255,0.2)", padding: "4px 8px" } as const;

export function HeatmapTooltip({ state, colorMax, scheme, fontFamily }: { state: HeatmapTooltipState; colorMax: number; scheme: string; fontFamily?: string }) {
  return (
    <div
      className="heatmap-tooltip"
      style={{
        position: "absolute",
        left: state.left,
        top: state.top,
        zIndex: 25,
        pointerEvents: "none",
        padding: "8px 10px",
        borderRadius: 6,
        background: "rgba(33,26,55,0.98)",
        fontSize: 11,
        fontFamily,
        color: "#e8e8ed",
        boxShadow: "0 4px 12px rgba(0,0,0,0.4)",
      }}
    >
      <table style={{ minWidth: 140, borderCollapse: "collapse" }}>
        <thead>
          <tr style={{ fontWeight: 600, color: "rgba(255,255,255,0.9)" }}>
            <th style={{ ...cell, textAlign: "left" }}>Price</th>
            {state.timeLabels.map((l, i) => (
              <th key={i} style={{ ...cell, textAlign: "right" }}>
                {l}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {state.rows.map((r) => (
            <tr key={r.price}>
              <td style={{ ...cell, color: "rgba(255,255,255,0.95)" }}>{formatPriceLabel(r.price)}</td>
              {r.values.map((v, i) => {
                const bg = v > 0 ? heatmapScaleColor(v, colorMax, scheme) : undefined;
                const color = bg ? (isLightColor(bg) ? "#1a1a1a" : "#fff") : "rgba(255,255,255,0.6)";
                return (
                  <td key={i} data-value={v} style={{ ...cell, textAlign: "right", background: bg, color }}>
                    {formatHeatmapValue(v)}
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export interface HeatmapScaleSliderProps {
  low: number;
  peak: number;
  max: number;
  onChange: (low: number, peak: number) => void;
  formatValue?: (v: number) => string;
  colorScheme?: string;
}

const thumbBase = {
  position: "absolute",
  top: "50%",
  width: "0.75rem",
  height: "1rem",
  transform: "translate(-50%, -50%)",
  borderRadius: 2,
  border: "1px solid rgba(160,160,160,0.9)",
  boxShadow: "0 0 2px rgba(0,0,0,0.5)",
  zIndex: 2,
} as const;

function Slider({ low, peak, max, onChange, formatValue = formatHeatmapValue, colorScheme = "viridis" }: HeatmapScaleSliderProps) {
  const bar = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<{ thumb: "low" | "peak"; low: number; peak: number } | null>(null);
  const dragRef = useRef(drag);
  dragRef.current = drag;
  const lastDragEnd = useRef(0);
  const shownLow = drag ? drag.low : low;
  const shownPeak = drag ? drag.peak : peak;
  const { E, lowPos, peakPos } = sliderPositions(shownLow, shownPeak, max);
  const stops = heatmapScaleStops(colorScheme);
  const gradient = `linear-gradient(to right, ${stops.map((s) => `${s.color} ${s.offset * 100}%`).join(", ")})`;
  const even = `linear-gradient(to right, ${stops.map((s) => s.color).join(", ")})`;
  const valueAt = (clientX: number) => {
    const r = bar.current?.getBoundingClientRect();
    return r ? sliderValueAt(clientX, r.left, r.width, max) : 0;
  };
  const startDrag = (thumb: "low" | "peak") => (e: ReactPointerEvent) => {
    e.preventDefault();
    e.stopPropagation();
    try {
      bar.current?.setPointerCapture(e.pointerId);
    } catch {
      // capture is a nicety
    }
    setDrag({ thumb, low, peak });
  };
  const onMove = (e: ReactPointerEvent) => {
    const d = dragRef.current;
    if (!d) return;
    const v = valueAt(e.clientX);
    setDrag(d.thumb === "low" ? { ...d, low: clampLow(v, d.peak) } : { ...d, peak: clampPeak(v, d.low) });
  };
  const endDrag = () => {
    const d = dragRef.current;
    if (!d) return;
    setDrag(null);
    lastDragEnd.current = Date.now();
    onChange(d.low, d.peak);
  };
  const onClick = (e: ReactMouseEvent) => {
    if (dragRef.current || Date.now() - lastDragEnd.current < 150) return;
    const next = sliderClick(valueAt(e.clientX), low, peak);
    onChange(next.low, next.peak);
  };
  return (
    <div className="heatmap-scale-slider flex flex-col" style={{ gap: "0.25rem" }}>
      <div
        ref={bar}
        className="heatmap-scale-bar rounded-md"
        style={{ position: "relative", height: "1.5rem", cursor: "pointer", userSelect: "none", touchAction: "none", overflow: "hidden", background: gradient, boxShadow: "inset 0 1px 2px rgba(0,0,0,0.3)" }}
        onPointerMove={onMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onPointerLeave={endDrag}
        onClick={onClick}
      >
        <div style={{ position: "absolute", top: 0, bottom: 0, left: 0, width: `${lowPos}%`, background: "rgba(0,0,0,0.6)" }} />
        <div style={{ position: "absolute", top: 0, bottom: 0, left: `${peakPos}%`, right: 0, background: "rgba(0,0,0,0.6)" }} />
        <div
          style={{
            position: "absolute",
            top: 0,
            bottom: 0,
            left: `${lowPos}%`,
            width: `${Math.max(2, peakPos - lowPos)}%`,
            borderRadius: 2,
            border: "1px solid rgba(253,231,37,0.5)",
            background: even,
            boxShadow: "0 0 4px rgba(253,231,37,0.3)",
          }}
        />
        {(["low", "peak"] as const).map((k) => (
          <div
            key={k}
            role="slider"
            aria-label={k}
            aria-valuemin={0}
            aria-valuemax={E}
            aria-valuenow={k === "low" ? low : peak}
            data-thumb={k}
            style={{ ...thumbBase, left: `${k === "low" ? lowPos : peakPos}%`, background: k === "low" ? "#6a2e8c" : "#99e67d", cursor: drag?.thumb === k ? "grabbing" : "grab" }}
            onPointerDown={startDrag(k)}
          />
        ))}
      </div>
      <div className="flex justify-between" style={{ fontSize: 10, color: "var(--text-dim)" }}>
        <span>Low: {formatValue(shownLow)}</span>
        <span>Peak: {formatValue(shownPeak)}</span>
      </div>
    </div>
  );
}

export const HeatmapScaleSlider = memo(Slider);
