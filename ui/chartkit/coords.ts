// Conversions between data values and pixels, and the pure range arithmetic of zooming and panning.
import { NumberRange, Point, Rect } from "./core";

/**
 * Maps data values to pixels along one axis of the series view (0 at its left or top edge).
 * Vertical calculators grow upwards: the range minimum sits at the bottom edge.
 */
export class CoordinateCalculator {
  /** pixel = value * scale + offset */
  readonly scale: number;
  readonly offset: number;
  constructor(
    readonly visibleMin: number,
    readonly visibleMax: number,
    readonly viewportDimension: number,
    readonly isVertical: boolean,
  ) {
    const span = visibleMax - visibleMin;
    const k = span !== 0 && Number.isFinite(span) ? viewportDimension / span : 0;
    if (isVertical) {
      this.scale = -k;
      this.offset = viewportDimension + visibleMin * k;
    } else {
      this.scale = k;
      this.offset = -visibleMin * k;
    }
  }
  getCoordinate(dataValue: number): number {
    return dataValue * this.scale + this.offset;
  }
  getDataValue(coordinate: number): number {
    return this.scale === 0 ? this.visibleMin : (coordinate - this.offset) / this.scale;
  }
}

/** Smallest span a visible range may take, relative to its magnitude. */
const MIN_RELATIVE_SPAN = 1e-12;

/**
 * Makes a proposed visible range usable: non-finite ends are refused (undefined), reversed ends are
 * swapped, a zero span is widened, and with a limit the range is kept inside it (moved when it fits,
 * cut to the limit when it is wider).
 */
export function clampVisibleRange(proposed: NumberRange, limit?: NumberRange): NumberRange | undefined {
  let { min, max } = proposed;
  if (!Number.isFinite(min) || !Number.isFinite(max)) return undefined;
  if (min > max) [min, max] = [max, min];
  const least = Math.max(Math.abs(min), Math.abs(max), 1) * MIN_RELATIVE_SPAN;
  if (max - min < least) {
    const mid = (min + max) / 2;
    min = mid - least / 2;
    max = mid + least / 2;
  }
  if (limit && Number.isFinite(limit.min) && Number.isFinite(limit.max) && limit.max > limit.min) {
    const span = max - min;
    if (span >= limit.max - limit.min) return new NumberRange(limit.min, limit.max);
    if (min < limit.min) {
      min = limit.min;
      max = min + span;
    } else if (max > limit.max) {
      max = limit.max;
      min = max - span;
    }
  }
  return new NumberRange(min, max);
}

/** Zooms a range around an anchor value: factor below 1 zooms in, above 1 zooms out. */
export function zoomRange(range: NumberRange, factor: number, anchor: number): NumberRange {
  return new NumberRange(anchor - (anchor - range.min) * factor, anchor + (range.max - anchor) * factor);
}

/** Shifts a range by a pixel distance through its calculator (positive pixels move content right/down). */
export function panRange(range: NumberRange, pixels: number, calc: CoordinateCalculator): NumberRange {
  const delta = calc.getDataValue(0) - calc.getDataValue(pixels);
  return new NumberRange(range.min + delta, range.max + delta);
}

/**
 * Turns a point in canvas coordinates into coordinates relative to the series view rectangle;
 * without `allowValuesOutOfBounds` a point outside the rectangle gives undefined.
 */
export function translateFromCanvasToSeriesViewRect(
  point: Point,
  seriesViewRect: Rect,
  allowValuesOutOfBounds = false,
): Point | undefined {
  const x = point.x - seriesViewRect.left;
  const y = point.y - seriesViewRect.top;
  if (!allowValuesOutOfBounds && (x < 0 || y < 0 || x > seriesViewRect.width || y > seriesViewRect.height)) {
    return undefined;
  }
  return new Point(x, y);
}

export function translateFromSeriesViewRectToCanvas(point: Point, seriesViewRect: Rect): Point {
  return new Point(point.x + seriesViewRect.left, point.y + seriesViewRect.top);
}
