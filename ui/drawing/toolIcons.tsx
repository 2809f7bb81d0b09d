// The drawing tools' icons: small line drawings on a 24-unit square in the current text colour.
import type { ReactElement } from "react";
import { ICON_GLYPHS } from "./catalogue";

const PATHS: Record<string, string> = {
  cursor: "M5 3l6 16 2.5-6.5L20 10z",
  dotCursor: "M12 12m-2 0a2 2 0 1 0 4 0a2 2 0 1 0 -4 0M12 3v5M12 16v5M3 12h5M16 12h5",
  arrowCursor: "M6 3l12 9-6 1-3 6z",
  eraser: "M4 16l8-8 6 6-5 5H8zM12 8l4-4 4 4-4 4",
  trendline: "M4 20L20 4M4 20m-1.5 0a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0 -3 0",
  ray: "M4 18L21 6M4 18m-1.5 0a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0 -3 0",
  arrow: "M4 20L19 5M12 5h7v7",
  hline: "M3 12h18",
  vline: "M12 3v18",
  parallelChannel: "M3 16L17 6M7 20L21 10",
  fibRetracement: "M3 5h18M3 10h18M3 14h18M3 19h18",
  fibExtension: "M3 19L9 8l5 6M12 5h9M12 10h9M12 16h9",
  premiumDiscount: "M4 4h16v16H4zM4 12h16",
  gannBox: "M4 4h16v16H4zM4 4l16 16M12 4v16M4 12h16",
  gannFan: "M4 20L20 4M4 20l16-8M4 20l8-16",
  rectangle: "M4 6h16v12H4z",
  rotatedRectangle: "M7 3l14 6-4 12-14-6z",
  path: "M3 18l5-8 5 5 8-10",
  polyline: "M3 18l5-8 5 5 8-10",
  brush: "M4 18c3-1 4-5 7-6s6 1 9-5",
  highlighter: "M4 16c4-2 8-2 16-8",
  circle: "M12 12m-8 0a8 8 0 1 0 16 0a8 8 0 1 0 -16 0",
  ellipse: "M12 12m-9 0a9 6 0 1 0 18 0a9 6 0 1 0 -18 0",
  triangle: "M12 4l9 16H3z",
  arc: "M4 16a8 8 0 0 1 16 0",
  curve: "M3 18C8 2 16 22 21 6",
  doubleCurve: "M3 12c4-8 8 8 12 0s4-4 6-4",
  text: "M5 6h14M12 6v13",
  note: "M5 4h14v12l-4 4H5zM15 16v4",
  callout: "M4 5h16v10H10l-5 4v-4H4z",
  headAndShoulders: "M2 18l4-6 3 3 3-9 3 9 3-3 4 6",
  xabcd: "M3 18l4-12 5 8 4-6 5 10",
  elliottWave: "M3 18l4-8 3 4 5-10 3 6 3-2",
  longPosition: "M4 4h16v8H4zM4 12h16v8H4z",
  shortPosition: "M4 4h16v8H4zM4 12h16v8H4z",
  forecast: "M3 18l6-5 4 2 4-6M17 9l4-4",
  barsPattern: "M6 6v12M4 9h4v6H4zM14 4v12M12 7h4v6h-4z",
  ghostFeed: "M6 6v12M4 9h4v6H4zM16 8v10",
  projection: "M3 18l6-12 12 6z",
  anchoredVWAP: "M3 18c4-2 6-8 9-8s5 4 9 2M3 18m-1.5 0a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0 -3 0",
  fixedRangeVolumeProfile: "M4 4v16M4 6h8M4 10h14M4 14h10M4 18h5",
  anchoredVolumeProfile: "M4 4v16M4 8h12M4 12h16M4 16h8",
  priceRange: "M12 3v18M8 7l4-4 4 4M8 17l4 4 4-4",
  dateRange: "M3 12h18M7 8l-4 4 4 4M17 8l4 4-4 4",
  datePriceRange: "M4 4h16v16H4zM4 20L20 4",
};

const TEXT_ICON: Record<string, string> = { ...ICON_GLYPHS, quasimodoBull: "Q", quasimodoBear: "Q" };

export function ToolIcon({ tool, size = 18 }: { tool: string; size?: number }): ReactElement {
  const glyph = TEXT_ICON[tool] ?? (tool.startsWith("wyckoff") ? "W" : null);
  if (glyph) return <span style={{ display: "inline-block", width: size, textAlign: "center", fontSize: size * 0.8, lineHeight: `${size}px` }}>{glyph}</span>;
  const d = PATHS[tool === "hline-shape" ? "hline" : tool] ?? PATHS.trendline;
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.9} strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      <path d={d} />
    </svg>
  );
}
