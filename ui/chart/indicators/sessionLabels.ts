// The session levels' name labels on the price pane as text specs, computed without
// the kit: one label per level line of at least two points, at the line's right end,
// in the line's colour, hidden while the indicator is off.

import type { IndicatorResults } from "../../indicators";
import type { TextSpec } from "./zones";

type Settings = Record<string, unknown> | undefined;

interface LevelLine {
  key: string;
  x: readonly number[];
  y: readonly number[];
  color: string;
  fontSize?: number;
}

const size = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : undefined);

/** The labels "session-label-{key}" of the session level lines. */
export function sessionLabelSpecs(s: Settings, res: IndicatorResults | undefined, chartFontSize: number | undefined): TextSpec[] {
  const r = s?.sessionLevels;
  const hidden = !(r && typeof r === "object" && (r as Record<string, unknown>).enabled === true);
  const lines = Array.isArray(res?.sessionLevelLines) ? (res!.sessionLevelLines as LevelLine[]) : [];
  const out: TextSpec[] = [];
  for (const l of lines) {
    const n = Array.isArray(l?.x) && Array.isArray(l?.y) ? Math.min(l.x.length, l.y.length) : 0;
    if (n < 2) continue;
    out.push({
      kind: "text",
      key: `session-label-${l.key}`,
      x: l.x[n - 1],
      y: l.y[n - 1],
      text: l.key,
      color: l.color,
      fontSize: size(l.fontSize) ?? size(chartFontSize) ?? 11,
      background: "transparent",
      // the kit's own default corner
      hAnchor: "left",
      vAnchor: "top",
      hidden,
    });
  }
  return out;
}
