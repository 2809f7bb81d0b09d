// The price pane's indicator series: each indicator described as a list of series
// specs (lines and scatter markers with their styles), and the one routine that makes
// a group of kit series on the price surface match its list.

import {
  FastLineRenderableSeries,
  XyDataSeries,
  XyScatterRenderableSeries,
  type ChartSurface,
  type TChartContext,
} from "../../chartkit";
import type { IndicatorResults, LiquidationLevels, PointSeries } from "../../indicators";
import { createPointMarker } from "../kit/pointMarkers";
import { withAlpha, type SeriesSpec } from "./seriesSpec";
import { cloudSpecs, hvnSpecs, liquidationLevelSpecs, liquidationMapSpecs, tradesFilterSpecs } from "./levelLines";

export { withAlpha, type SeriesSpec };

type Rec = Record<string, unknown>;
type Settings = Record<string, unknown> | undefined;

/** The dash pattern of a spec's dash name (solid for anything else). */
export function dashPattern(dash: string | undefined): number[] {
  return dash === "dot" ? [2, 4] : dash === "dash" ? [6, 4] : [];
}

const rec = (s: Settings, k: string): Rec | undefined => {
  const r = s?.[k];
  return r && typeof r === "object" ? (r as Rec) : undefined;
};
const on = (s: Settings, k: string) => rec(s, k)?.enabled === true;
const txt = (v: unknown, d: string) => (typeof v === "string" && v !== "" ? v : d);
const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const series = (v: unknown): PointSeries | undefined => {
  const p = v as PointSeries | undefined;
  return p && Array.isArray(p.x) && Array.isArray(p.y) ? p : undefined;
};
const line = (key: string, p: PointSeries, color: string, width: number, dash?: string): SeriesSpec => ({ key, x: p.x, y: p.y, color, width, kind: "line", ...(dash ? { dash } : {}) });

/** Group "ma": SMA, EMA, VWAP with its bands. */
export function movingAverageSpecs(s: Settings, r: IndicatorResults | undefined): SeriesSpec[] {
  const out: SeriesSpec[] = [];
  for (const k of ["sma", "ema"]) {
    const p = series(r?.[k]);
    if (on(s, k) && p) out.push(line(k, p, txt(rec(s, k)?.color, "#f59e0b"), num(rec(s, k)?.lineWidth, 1.5)));
  }
  const v = rec(s, "vwap");
  const vp = series(r?.vwap);
  if (v?.enabled === true && vp) {
    out.push(line("vwap", vp, txt(v.color, "#a855f7"), num(v.lineWidth, 1.5)));
    if (v.showBands === true) {
      const up = series(r?.vwapUpper);
      const lo = series(r?.vwapLower);
      if (up) out.push(line("vwapUpper", up, txt(v.bandColor, "#a855f7"), 1));
      if (lo) out.push(line("vwapLower", lo, txt(v.bandColor, "#a855f7"), 1));
    }
  }
  return out;
}

/** Group "bb": the three bands, only with all three results. */
export function bollingerSpecs(s: Settings, r: IndicatorResults | undefined): SeriesSpec[] {
  const b = rec(s, "bb");
  const mid = series(r?.bbMiddle);
  const up = series(r?.bbUpper);
  const lo = series(r?.bbLower);
  if (b?.enabled !== true || !mid || !up || !lo) return [];
  const w = num(b.lineWidth, 1.5);
  return [line("bb-middle", mid, txt(b.color, "#3b82f6"), w), line("bb-upper", up, txt(b.upperColor, "#60a5fa"), w), line("bb-lower", lo, txt(b.lowerColor, "#1d4ed8"), w)];
}

/** Group "session": one line per session level record. */
export function sessionSpecs(s: Settings, r: IndicatorResults | undefined): SeriesSpec[] {
  if (!on(s, "sessionLevels") || !Array.isArray(r?.sessionLevelLines)) return [];
  return (r!.sessionLevelLines as { key: string; x: number[]; y: number[]; color: string; width: number; dash?: string }[]).map((l) => ({
    key: `session-${l.key}`, x: l.x, y: l.y, color: l.color, width: l.width, kind: "line" as const, ...(l.dash ? { dash: l.dash } : {}),
  }));
}

const DIVERGENCES: readonly { group: string; key: string; prefix: string; bull: string; bear: string; bullLines?: string; bearLines?: string; size: string; sizeDefault: number; lineWidth?: string }[] = [
  { group: "div", key: "deltaDivergence", prefix: "div", bull: "divergenceBullish", bear: "divergenceBearish", size: "dotSize", sizeDefault: 8 },
  { group: "cvd-div", key: "cvdDivergence", prefix: "cvd-div", bull: "cvdBullish", bear: "cvdBearish", bullLines: "cvdBullishLines", bearLines: "cvdBearishLines", size: "dotSize", sizeDefault: 8 },
  { group: "rsi-div", key: "rsiDivergence", prefix: "rsi-div", bull: "rsiBullish", bear: "rsiBearish", bullLines: "rsiBullishLines", bearLines: "rsiBearishLines", size: "dotSize", sizeDefault: 8 },
  { group: "ofd", key: "orderflowsDivergence", prefix: "ofd", bull: "orderflowsBullish", bear: "orderflowsBearish", bullLines: "orderflowsBullishLines", bearLines: "orderflowsBearishLines", size: "symbolSize", sizeDefault: 8, lineWidth: "lineThickness" },
];

/** The divergence groups, each with its points and (while `showLines`) its connecting lines. */
export function divergenceSpecs(s: Settings, r: IndicatorResults | undefined): Map<string, SeriesSpec[]> {
  const groups = new Map<string, SeriesSpec[]>();
  for (const d of DIVERGENCES) {
    const out: SeriesSpec[] = [];
    const g = rec(s, d.key);
    if (g?.enabled === true) {
      const bullColor = txt(g.bullishColor, "#22c55e");
      const bearColor = txt(g.bearishColor, "#ef4444");
      const size = num(g[d.size], d.sizeDefault);
      for (const [side, resKey, color] of [["bull", d.bull, bullColor], ["bear", d.bear, bearColor]] as const) {
        const p = series(r?.[resKey]);
        if (p && p.x.length > 0) out.push({ key: `${d.prefix}-${side}`, x: p.x, y: p.y, color, width: 1, kind: "scatter", size });
      }
      if (d.bullLines && g.showLines === true) {
        const w = d.lineWidth ? num(g[d.lineWidth], 1.5) : 1.5;
        for (const [side, resKey, color] of [["bull", d.bullLines, bullColor], ["bear", d.bearLines!, bearColor]] as const) {
          const list = r?.[resKey];
          if (Array.isArray(list)) list.forEach((l, i) => {
            const p = series(l);
            if (p) out.push(line(`${d.prefix}-${side}-line-${i}`, p, color, w));
          });
        }
      }
    }
    groups.set(d.group, out);
  }
  return groups;
}

/** Group "ub": finished and unfinished auction points. */
export function unfinishedBusinessSpecs(s: Settings, r: IndicatorResults | undefined): SeriesSpec[] {
  const u = rec(s, "unfinishedBusiness");
  if (u?.enabled !== true) return [];
  const size = num(u.dotSize, 8);
  const out: SeriesSpec[] = [];
  for (const [key, res, color, d] of [
    ["ub-unf-max", "unfinishedMaxPoints", u.maxColor, "#ef4444"],
    ["ub-unf-min", "unfinishedMinPoints", u.minColor, "#22c55e"],
    ["ub-fin-max", "finishedMaxPoints", u.finishedMaxColor, "#f97316"],
    ["ub-fin-min", "finishedMinPoints", u.finishedMinColor, "#84cc16"],
  ] as const) {
    const p = series(r?.[res]);
    if (p && p.x.length > 0) out.push({ key, x: p.x, y: p.y, color: txt(color, d), width: 1, kind: "scatter", size });
  }
  return out;
}

/** The width of a stacked-imbalance line from its volume. */
export function stackedLineWidth(volume: number | undefined, r: Rec): number {
  const wmin = num(r.minLineWidth, 1);
  const wmax = num(r.maxLineWidth, 5);
  const S = Math.max(1, num(r.volumeStep, 1000));
  const M = Math.max(0, num(r.minVolume, 0));
  const v = volume ?? 0;
  if (v < M) return wmin;
  return Math.min(wmax, Math.max(wmin, wmin + Math.floor((v - M) / S)));
}

interface SiLine {
  price: number;
  startX: number;
  endX: number;
  isBuy: boolean;
  volume?: number;
  isActive: boolean;
}

/** Group "si": stacked-imbalance lines with their glow, while the line visual is "flat". */
export function stackedImbalanceSpecs(s: Settings, r: IndicatorResults | undefined): SeriesSpec[] {
  const g = rec(s, "stackedImbalance");
  const lines = r?.stackedImbalanceLines as SiLine[] | undefined;
  if (g?.enabled !== true || !Array.isArray(lines) || lines.length === 0 || txt(g.lineVisual, "neon") !== "flat") return [];
  const a = Math.min(1, Math.max(0.01, num(g.lineOpacity, 100) / 100));
  const dash = txt(g.lineStyle, "solid");
  const glow = g.enableGlow === true && lines.length <= 350;
  const layers = Math.min(3, Math.max(0, Math.floor(num(g.glowLayers, 2))));
  const I = Math.max(1, num(g.glowIntensity, 50));
  const S = Math.max(1, num(g.volumeStep, 1000));
  const out: SeriesSpec[] = [];
  lines.forEach((l, k) => {
    if (g.hideCrossedLines === true && !l.isActive) return;
    const w = stackedLineWidth(l.volume, g);
    const color = l.isBuy ? txt(g.buyColor, "#22c55e") : txt(g.sellColor, "#ef4444");
    const x = [l.startX, l.endX];
    const y = [l.price, l.price];
    if (glow) {
      const A = Math.min(255, I * Math.max(1, Math.floor((l.volume ?? 0) / S)));
      for (let n = layers; n >= 1; n--) {
        out.push({ key: `stacked-glow-${k}-${n}`, x, y, color: withAlpha(color, Math.min(0.4, (A * 3) / (n + 1) / 255)), width: w + n * Math.max(0.5, A / 20), kind: "line" });
      }
    }
    out.push({ key: `stacked-${k}`, x, y, color: withAlpha(color, a), width: w, kind: "line", dash });
  });
  return out;
}

/** What the level-line groups read besides the results. */
export interface PriceExtras {
  liquidationLevels?: LiquidationLevels;
  /** The bar-statistics records of the liquidation map. */
  stats?: readonly Record<string, unknown>[];
}

/** Every group of the price pane with its specs, in drawing order. */
export function priceGroups(s: Settings, r: IndicatorResults | undefined, extras: PriceExtras = {}): Map<string, SeriesSpec[]> {
  const groups = new Map<string, SeriesSpec[]>([
    ["ma", movingAverageSpecs(s, r)],
    ["bb", bollingerSpecs(s, r)],
    ["session", sessionSpecs(s, r)],
  ]);
  for (const [k, v] of divergenceSpecs(s, r)) groups.set(k, v);
  groups.set("ub", unfinishedBusinessSpecs(s, r));
  groups.set("si", stackedImbalanceSpecs(s, r));
  groups.set("liq-map", liquidationMapSpecs(s, extras.stats));
  groups.set("liq-lvl", liquidationLevelSpecs(s, extras.liquidationLevels));
  groups.set("hvn", hvnSpecs(s, r));
  groups.set("clouds", cloudSpecs(s, r));
  groups.set("tf", tradesFilterSpecs(s, r));
  return groups;
}

interface Entry {
  rs: FastLineRenderableSeries | XyScatterRenderableSeries;
  ds: XyDataSeries;
  kind: SeriesSpec["kind"];
  shape?: string;
}

/** The kit series of the price pane's indicator groups. */
export class SeriesRegistry {
  readonly entries = new Map<string, Entry>();
  readonly groups = new Map<string, Set<string>>();

  private remove(surface: ChartSurface, key: string): void {
    const e = this.entries.get(key);
    if (!e) return;
    try {
      surface.renderableSeries.remove(e.rs);
      e.rs.delete();
      e.ds.delete();
    } catch {
      // gone already
    }
    this.entries.delete(key);
  }

  /** Makes the surface hold exactly the listed series for the group. */
  sync(surface: ChartSurface, ctx: TChartContext, group: string, specs: readonly SeriesSpec[]): void {
    const wanted = new Set(specs.map((s) => s.key));
    for (const key of this.groups.get(group) ?? []) if (!wanted.has(key)) this.remove(surface, key);
    this.groups.set(group, wanted);
    for (const spec of specs) {
      let e = this.entries.get(spec.key);
      const shape = spec.markerShape ?? "circle";
      if (e && (e.kind !== spec.kind || (spec.kind === "scatter" && e.shape !== shape))) {
        this.remove(surface, spec.key);
        e = undefined;
      }
      if (!e) {
        const ds = new XyDataSeries(ctx, { containsNaN: false, isSorted: true });
        const rs =
          spec.kind === "scatter"
            ? new XyScatterRenderableSeries(ctx, {
                dataSeries: ds,
                pointMarker: createPointMarker(ctx, shape, { width: spec.size ?? 8, height: spec.size ?? 8, fill: spec.color, stroke: spec.strokeColor ?? spec.color, strokeThickness: spec.width }),
              })
            : new FastLineRenderableSeries(ctx, { dataSeries: ds, stroke: spec.color, strokeThickness: spec.width });
        surface.renderableSeries.add(rs);
        e = { rs, ds, kind: spec.kind, shape: spec.kind === "scatter" ? shape : undefined };
        this.entries.set(spec.key, e);
      }
      if (e.rs instanceof XyScatterRenderableSeries) {
        const m = e.rs.pointMarker;
        if (m) Object.assign(m, { fill: spec.color, stroke: spec.strokeColor ?? spec.color, strokeThickness: spec.width, width: spec.size ?? 8, height: spec.size ?? 8 });
      } else {
        e.rs.stroke = spec.color;
        e.rs.strokeThickness = spec.width;
        e.rs.strokeDashArray = dashPattern(spec.dash);
      }
      e.ds.clear();
      if (spec.x.length > 0) e.ds.appendRange(spec.x, spec.y);
    }
  }

  /** Removes every series of every group. */
  clear(surface: ChartSurface | null): void {
    for (const key of [...this.entries.keys()]) {
      if (surface) this.remove(surface, key);
      else this.entries.delete(key);
    }
    this.groups.clear();
  }
}
