// Where the heatmap layer's snapshots come from: the chart's accepted answer of the
// heatmap history hook (the backend's flat heatmap command). One small seam, so that
// a shared order-book store can take its place without touching the layer.

import type { HeatmapRow } from "../chart/helpers";

const NONE: HeatmapRow[] = [];

/** The snapshot list the layer draws, in time order; rows without levels are kept (the layer skips them). */
export function heatmapSnapshots(accepted: readonly unknown[] | undefined): readonly HeatmapRow[] {
  return accepted && accepted.length ? (accepted as HeatmapRow[]) : NONE;
}
