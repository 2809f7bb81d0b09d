// A strip of up to six rows under the chart: one statistic of every visible bar in
// a cell placed under its bar, shaded by how large the value is.

import { memo, useMemo } from "react";
import { statRows, type BarStatistics, type BarStatsSettings } from "./statsModel";

export interface BarStatsTableProps {
  data: BarStatistics;
  visibleRange: { min: number; max: number } | null;
  settings: BarStatsSettings | undefined;
  plotWidth?: number;
  plotLeft?: number;
}

function Table({ data, visibleRange, settings, plotWidth = 0, plotLeft = 0 }: BarStatsTableProps) {
  const rows = useMemo(() => statRows(data, visibleRange, settings, plotWidth), [data, visibleRange, settings, plotWidth]);
  if (rows.length === 0) return null;
  return (
    <div className="bar-statistics-table" style={{ overflow: "hidden", borderTop: "1px solid var(--border)", background: "var(--bg)" }}>
      {rows.map((r) => (
        <div key={r.key} data-stat-row={r.key} style={{ height: 22, display: "flex", flexDirection: "row", borderBottom: "1px solid color-mix(in srgb, var(--border) 50%, transparent)" }}>
          <div style={{ position: "relative", width: plotWidth, height: 22, flexShrink: 0, marginLeft: plotLeft }}>
            {r.cells.map((c, i) => (
              <div
                key={i}
                title={c.title}
                className="text-xs"
                style={{
                  position: "absolute",
                  left: c.left,
                  width: c.width,
                  height: 22,
                  display: "flex",
                  alignItems: "center",
                  justifyContent: "center",
                  color: "var(--text)",
                  overflow: "hidden",
                  textOverflow: "ellipsis",
                  whiteSpace: "nowrap",
                  background: c.background || "transparent",
                }}
              >
                {c.text}
              </div>
            ))}
          </div>
          <div className="text-xs" style={{ color: "var(--text-dim)", padding: "0 8px", flexShrink: 0, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", lineHeight: "22px" }}>
            {r.label}
          </div>
        </div>
      ))}
    </div>
  );
}

export const BarStatsTable = memo(Table);
