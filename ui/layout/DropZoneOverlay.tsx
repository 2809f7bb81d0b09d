// The five drop zones laid over a pane while a tab is dragged over it: a
// three-by-three grid whose outer rows and columns take 28 % each.

import type { CSSProperties } from "react";
import { useI18n } from "../platform/i18n/I18nProvider";
import type { DropZone } from "./dockTree";

export interface DropZoneOverlayProps {
  visible: boolean;
  hoveredZone: DropZone | null;
  onZoneHover: (zone: DropZone | null) => void;
  onZoneSelect: (zone: DropZone) => void;
}

const ZONES: { zone: DropZone; label: string; area: string; min: CSSProperties }[] = [
  { zone: "top", label: "drop.top", area: "1 / 1 / 2 / 4", min: { minHeight: 32 } },
  { zone: "left", label: "drop.left", area: "2 / 1 / 3 / 2", min: { minWidth: 40 } },
  { zone: "center", label: "drop.center", area: "2 / 2 / 3 / 3", min: { borderStyle: "dashed" } },
  { zone: "right", label: "drop.right", area: "2 / 3 / 3 / 4", min: { minWidth: 40 } },
  { zone: "bottom", label: "drop.bottom", area: "3 / 1 / 4 / 4", min: { minHeight: 32 } },
];

export function DropZoneOverlay({ visible, hoveredZone, onZoneHover, onZoneSelect }: DropZoneOverlayProps) {
  const { t } = useI18n();
  if (!visible) return null;
  return (
    <div
      aria-hidden="true"
      className="drop-zone-overlay absolute inset-0 z-[60] grid gap-1 p-1"
      style={{ gridTemplateColumns: "28% 1fr 28%", gridTemplateRows: "28% 1fr 28%", background: "rgba(0,0,0,0.4)", backdropFilter: "blur(2px)" }}
      onDragOver={(e) => e.preventDefault()}
    >
      {ZONES.map(({ zone, label, area, min }) => {
        const hot = hoveredZone === zone;
        return (
          <div
            key={zone}
            data-drop-zone={zone}
            data-hovered={hot}
            className="flex items-center justify-center rounded border text-[12px] font-medium"
            style={{
              gridArea: area,
              ...min,
              background: hot ? "color-mix(in srgb, var(--accent) 35%, transparent)" : "color-mix(in srgb, var(--surface) 90%, transparent)",
              borderColor: hot ? "var(--accent)" : "color-mix(in srgb, var(--accent) 50%, transparent)",
              color: hot ? "var(--accent)" : "var(--text-dim)",
              boxShadow: hot ? "0 0 12px color-mix(in srgb, var(--accent) 40%, transparent)" : undefined,
            }}
            onMouseEnter={() => onZoneHover(zone)}
            onMouseLeave={() => onZoneHover(null)}
            onMouseUp={() => onZoneSelect(zone)}
            onDrop={() => onZoneSelect(zone)}
            onClick={() => onZoneSelect(zone)}
          >
            {t(label)}
          </div>
        );
      })}
    </div>
  );
}
