// The chart's own small elements: the status screens with the loading figure, the
// error banner, the last-price marker, the crosshair labels with the create-alert
// button, the scroll-to-price button, the watermark, the plot frame, the notice of
// unavailable sources and the two cluster-loading indicators.

import { ChevronsRight } from "lucide-react";
import { memo, type CSSProperties, type RefObject } from "react";
import type { WatermarkSettings } from "./chartProps";
import { formatPrice } from "./services";
import { formatPriceLabel } from "./helpers";
import type { ThemeColors } from "./priceLines";
import type { LoadProgress, PlotRect } from "./types";
import { progressPercent, timeOfDay, watermarkPlacement, type CrosshairLabel } from "./viewModel";

export function LoadingFigure() {
  return (
    <div className="chart-loader-core">
      <div className="chart-loader-orbit" />
      <div className="chart-loader-dot chart-loader-dot-1" />
      <div className="chart-loader-dot chart-loader-dot-2" />
      <div className="chart-loader-dot chart-loader-dot-3" />
    </div>
  );
}

export function StatusScreen({ kind, label, error, onRetry }: { kind: "loading" | "waiting" | "error"; label: string; error?: string | null; onRetry?: () => void }) {
  if (kind === "error") {
    return (
      <div className="chart-container">
        <div className="chart-loading chart-error" data-chart-screen="error">
          <span className="chart-error-text">{error}</span>
          <button type="button" className="chart-refresh-btn" onClick={() => onRetry?.()}>
            Повторить
          </button>
        </div>
      </div>
    );
  }
  return (
    <div className="chart-container">
      <div className="chart-loading chart-loading-animated" aria-label={label} data-chart-screen={kind}>
        <LoadingFigure />
      </div>
    </div>
  );
}

/** A failed refetch while bars are shown: the chart stays, the error shows above it with its retry. */
export function ErrorBanner({ error, onRetry }: { error: string; onRetry: () => void }) {
  return (
    <div
      className="chart-error-banner chart-error"
      role="alert"
      style={{
        position: "absolute",
        top: 8,
        left: "50%",
        transform: "translateX(-50%)",
        zIndex: 57,
        display: "flex",
        alignItems: "center",
        gap: 8,
        maxWidth: "80%",
        padding: "6px 10px",
        borderRadius: 8,
        background: "color-mix(in srgb, var(--surface) 92%, transparent)",
        border: "1px solid rgba(239,68,68,0.45)",
        fontSize: 12,
      }}
    >
      <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{error}</span>
      <button type="button" className="chart-refresh-btn" onClick={onRetry}>
        Повторить
      </button>
    </div>
  );
}

export function PriceMarker({
  lineRef,
  labelRef,
  color,
  price,
  timeLabel,
  fontSize,
  fontFamily,
}: {
  lineRef: RefObject<HTMLDivElement | null>;
  labelRef: RefObject<HTMLDivElement | null>;
  color: string;
  price: number;
  timeLabel: string;
  fontSize: number;
  fontFamily: string;
}) {
  return (
    <>
      <div
        ref={lineRef}
        className="chart-price-line"
        style={{ position: "absolute", left: 0, top: 0, height: 0, borderTop: `1px dashed ${color}`, zIndex: 15, pointerEvents: "none", visibility: "hidden", boxSizing: "border-box" }}
      />
      <div
        ref={labelRef}
        className="chart-price-label"
        style={{
          position: "absolute",
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
          padding: "2px 6px",
          fontSize,
          fontFamily,
          borderRadius: 4,
          background: color,
          border: "none",
          color: "#ffffff",
          pointerEvents: "none",
          zIndex: 20,
          boxSizing: "border-box",
          minWidth: 56,
          textAlign: "center",
          lineHeight: 1.3,
          gap: 2,
          visibility: "hidden",
        }}
      >
        <span style={{ fontWeight: 600, whiteSpace: "nowrap" }}>{formatPriceLabel(price)}</span>
        {timeLabel && <span style={{ fontSize: 11, opacity: 0.95 }}>{timeLabel}</span>}
      </div>
    </>
  );
}

interface LabelLook {
  background: string;
  color: string;
  fontFamily: string;
  fontSize: number;
}

const labelBox = (look: LabelLook): CSSProperties => ({
  padding: "4px 8px",
  borderRadius: 4,
  border: "none",
  background: look.background,
  color: look.color,
  fontFamily: look.fontFamily,
  fontSize: look.fontSize,
  lineHeight: 1.3,
  whiteSpace: "nowrap",
  minWidth: 80,
  textAlign: "center",
  boxSizing: "border-box",
});

/** Width of a label box for a text, at least the box's minimum of 80 px. */
const labelWidth = (text: string, fontSize: number) => Math.max(80, Math.ceil(text.length * fontSize * 0.62) + 16);

export function CrosshairLabels({
  label,
  plot,
  container,
  look,
  themeColors,
  createTitle,
  onCreate,
}: {
  label: CrosshairLabel;
  plot: PlotRect | null;
  container: { width: number; height: number } | null;
  look: LabelLook;
  themeColors: ThemeColors;
  createTitle: string;
  onCreate?: (price: number) => void;
}) {
  const plotRight = plot ? plot.left + plot.width : label.x + 22;
  const priceText = formatPriceLabel(label.price);
  // the labels sit over the axes, but are never cut off by the chart's edges: near the
  // right edge the price box moves left and the create-alert button with it
  const boxLeft = container ? Math.min(plotRight + 4, container.width - labelWidth(priceText, look.fontSize)) : plotRight + 4;
  const holderLeft = Math.min(plotRight - 22, boxLeft - 26);
  const boxHeight = Math.ceil(look.fontSize * 1.3) + 8;
  const timeTop = plot ? (container ? Math.min(plot.top + plot.height + 8, container.height - boxHeight) : plot.top + plot.height + 8) : 0;
  return (
    <>
      <div className="chart-crosshair-price" style={{ position: "absolute", left: holderLeft, top: label.y, width: 110, height: 0, zIndex: 45, pointerEvents: "none" }}>
        <div style={{ position: "absolute", left: boxLeft - holderLeft, top: 0, transform: "translateY(-50%)", ...labelBox(look) }}>{priceText}</div>
        <button
          type="button"
          className="chart-create-alert"
          title={createTitle}
          onClick={() => onCreate?.(label.price)}
          style={{
            position: "absolute",
            left: 0,
            top: 0,
            transform: "translateY(-50%)",
            width: 18,
            height: 18,
            borderRadius: "50%",
            border: `1px solid ${themeColors.grid || "#2a2a2e"}`,
            background: themeColors.background || "#0d0d0f",
            color: themeColors.text || "#e8e8ed",
            fontSize: 14,
            fontWeight: 700,
            lineHeight: "14px",
            textAlign: "center",
            padding: 0,
            cursor: "pointer",
            pointerEvents: "auto",
          }}
        >
          +
        </button>
      </div>
      {plot && (
        <div
          className="chart-crosshair-time"
          style={{ position: "absolute", left: label.x, top: timeTop, transform: "translateX(-50%)", zIndex: 25, pointerEvents: "none", ...labelBox(look) }}
        >
          {timeOfDay(label.timeSec)}
        </div>
      )}
    </>
  );
}

export function ScrollToPriceButton({
  plot,
  container,
  lastClose,
  title,
  onClick,
}: {
  plot: PlotRect;
  container: { width: number; height: number };
  lastClose: number;
  title: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className="chart-scroll-to-price"
      title={title}
      onClick={onClick}
      style={{
        position: "absolute",
        right: container.width - plot.left - plot.width + 8,
        bottom: container.height - plot.top - plot.height + 8,
        zIndex: 20,
        pointerEvents: "auto",
        display: "flex",
        alignItems: "center",
        gap: 6,
        padding: "5px 10px",
        borderRadius: 6,
        color: "#e8e8ed",
        fontSize: 12,
        fontWeight: 600,
        cursor: "pointer",
        whiteSpace: "nowrap",
      }}
    >
      <span style={{ color: "#a0a0ae", fontSize: 11 }}>{formatPrice(lastClose)}</span>
      <ChevronsRight size={14} strokeWidth={1.8} />
    </button>
  );
}

export const Watermark = memo(function Watermark({ plot, w, line }: { plot: PlotRect; w: WatermarkSettings; line: string }) {
  const place = watermarkPlacement(w.position);
  const size = typeof w.fontSize === "number" ? w.fontSize : 48;
  return (
    <div
      className="chart-watermark"
      style={{
        position: "absolute",
        left: plot.left,
        top: plot.top,
        width: plot.width,
        height: plot.height,
        zIndex: 2,
        pointerEvents: "none",
        overflow: "hidden",
        display: "flex",
        alignItems: place.alignItems,
        justifyContent: place.justifyContent,
        padding: place.padding,
        boxSizing: "border-box",
      }}
    >
      <div style={{ opacity: w.opacity ?? 0.06, color: w.color ?? "#ffffff", fontSize: size, fontWeight: 700, textAlign: "center", lineHeight: 1.2, userSelect: "none", whiteSpace: "nowrap", letterSpacing: "0.02em" }}>
        <div>{line}</div>
        {w.customText && <div style={{ fontSize: Math.max(12, size * 0.5), fontWeight: 500, opacity: 0.8, marginTop: 2 }}>{w.customText}</div>}
      </div>
    </div>
  );
});

export const FrameLines = memo(function FrameLines({ plot, color }: { plot: PlotRect; color: string }) {
  const base: CSSProperties = { position: "absolute", zIndex: 18, pointerEvents: "none", background: color };
  return (
    <>
      <div style={{ ...base, left: plot.left + plot.width - 1, top: plot.top, width: 1, height: plot.height }} />
      <div style={{ ...base, left: plot.left, top: plot.top + plot.height - 1, width: plot.width, height: 1 }} />
    </>
  );
});

export function DataSourceNotice({ text }: { text: string }) {
  return (
    <div
      className="chart-source-notice"
      style={{
        position: "absolute",
        right: 12,
        top: 10,
        zIndex: 50,
        background: "rgba(239,68,68,0.14)",
        border: "1px solid rgba(239,68,68,0.45)",
        color: "#fca5a5",
        fontSize: 11,
        borderRadius: 8,
        padding: "6px 10px",
        pointerEvents: "none",
      }}
    >
      {text}
    </div>
  );
}

export function ProcessingIndicator({ text }: { text: string }) {
  return (
    <div
      className="chart-processing"
      style={{
        position: "absolute",
        top: 8,
        left: "50%",
        transform: "translateX(-50%)",
        zIndex: 56,
        pointerEvents: "none",
        display: "flex",
        alignItems: "center",
        gap: 6,
        background: "rgba(0,0,0,0.65)",
        borderRadius: 6,
        padding: "4px 12px",
        backdropFilter: "blur(4px)",
      }}
    >
      <span
        style={{ width: 12, height: 12, borderRadius: "50%", border: "2px solid rgba(96,165,250,0.5)", borderTopColor: "#60a5fa", animation: "chart-spin 0.8s linear infinite", boxSizing: "border-box" }}
      />
      <span style={{ fontSize: 11, color: "rgba(255,255,255,0.7)", fontFamily: "var(--app-font-family)", whiteSpace: "nowrap" }}>{text}</span>
    </div>
  );
}

export function ProgressCover({ progress, symbol }: { progress: LoadProgress; symbol: string }) {
  return (
    <div
      className="chart-progress-cover"
      style={{ position: "absolute", inset: 0, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", background: "rgba(0,0,0,0.45)", zIndex: 55, pointerEvents: "none" }}
    >
      <div style={{ width: 220, height: 6, background: "rgba(255,255,255,0.12)", borderRadius: 3, overflow: "hidden" }}>
        <div style={{ width: `${progressPercent(progress)}%`, height: "100%", background: "linear-gradient(90deg, #3b82f6, #60a5fa)", borderRadius: 3, transition: "width 0.3s ease" }} />
      </div>
      <div style={{ marginTop: 8, fontSize: 11, color: "rgba(255,255,255,0.6)", fontFamily: "var(--app-font-family)" }}>
        {symbol}: {progress.loaded}/{progress.total} дн.
      </div>
    </div>
  );
}
