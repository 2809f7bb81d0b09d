// One kit series of the price pane described as data, and the series form of a
// colour with an alpha.

export interface SeriesSpec {
  key: string;
  x: readonly number[];
  y: readonly number[];
  color: string;
  width: number;
  kind: "line" | "scatter";
  dash?: string;
  size?: number;
  strokeColor?: string;
  markerShape?: string;
}

/**
 * A colour with the given alpha as an rgba text: six hex digits (with or without a
 * "#") give their components; an rgb or rgba text gets the alpha in place of its own;
 * anything else (an eight-digit colour with its own alpha among them) is unchanged.
 */
export function withAlpha(color: string, alpha: number): string {
  const hex = /^#?([0-9a-fA-F]{6})$/.exec(color);
  if (hex) {
    const v = parseInt(hex[1], 16);
    return `rgba(${(v >> 16) & 255},${(v >> 8) & 255},${v & 255},${alpha})`;
  }
  const rgb = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*[\d.]+\s*)?\)$/i.exec(color);
  if (rgb) return `rgba(${rgb[1]},${rgb[2]},${rgb[3]},${alpha})`;
  return color;
}

