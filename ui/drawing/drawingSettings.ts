// The drawing layer's default settings, which a new tab copies and a stored tab's
// drawing settings are laid over.

import type { Json } from "../platform/values";

export function defaultDrawingSettings(): Json {
  return {
    enabled: false,
    magnet: true,
    magnetRadiusPx: 40,
    lockObjects: false,
    hideObjects: false,
    keepDrawing: false,
    tool: "cursor",
    color: "#f59e0b",
    width: 1.5,
    fillColor: "#60a5fa",
    fillOpacity: 0.2,
    strokeOpacity: 1,
    showFavoritesPanel: true,
  };
}
