// Basic value types, enums, events, observable collections and colour parsing of the chart kit.

export class NumberRange {
  constructor(public readonly min: number = 0, public readonly max: number = 10) {}
  get diff(): number {
    return this.max - this.min;
  }
  equals(other: NumberRange | undefined): boolean {
    return !!other && other.min === this.min && other.max === this.max;
  }
  clone(): NumberRange {
    return new NumberRange(this.min, this.max);
  }
}

export class Point {
  constructor(public x: number = 0, public y: number = 0) {}
}

export class Rect {
  constructor(public left = 0, public top = 0, public width = 0, public height = 0) {}
  get right(): number {
    return this.left + this.width;
  }
  get bottom(): number {
    return this.top + this.height;
  }
  get x(): number {
    return this.left;
  }
  get y(): number {
    return this.top;
  }
  contains(x: number, y: number): boolean {
    return x >= this.left && x <= this.right && y >= this.top && y <= this.bottom;
  }
}

export enum EAutoRange {
  Once = "Once",
  Always = "Always",
  Never = "Never",
}
export enum EAxisAlignment {
  Top = "Top",
  Bottom = "Bottom",
  Left = "Left",
  Right = "Right",
}
export enum EXyDirection {
  XDirection = "XDirection",
  YDirection = "YDirection",
  XyDirection = "XyDirection",
}
export enum EDataChangeType {
  Append = "Append",
  Update = "Update",
  Clear = "Clear",
  Property = "Property",
}
export enum ECoordinateMode {
  DataValue = "DataValue",
  Pixel = "Pixel",
  Relative = "Relative",
}
export enum EPointMarkerType {
  Custom = "Custom",
  Cross = "Cross",
  Ellipse = "Ellipse",
}
export enum EChart2DModifierType {
  Custom = "Custom",
  ZoomExtents = "ZoomExtents",
  MouseWheelZoom = "MouseWheelZoom",
  PinchZoom = "PinchZoom",
  ZoomPan = "ZoomPan",
  Cursor = "Cursor",
}
export enum EHorizontalAnchorPoint {
  Left = "Left",
  Center = "Center",
  Right = "Right",
}
export enum EVerticalAnchorPoint {
  Top = "Top",
  Center = "Center",
  Bottom = "Bottom",
}
export enum ELabelPlacement {
  Axis = "Axis",
  TopRight = "TopRight",
  TopLeft = "TopLeft",
}

/** The drawing context handed out with every surface. Canvas 2D needs no engine, so it only names the surface. */
export interface TChartContext {
  readonly kind: "canvas2d";
  readonly surfaceId: string;
}

type Handler<T> = (args: T) => void;

/** A list of callbacks raised synchronously in subscription order. */
export class EventHandler<T = void> {
  private handlers: Handler<T>[] = [];
  subscribe(handler: Handler<T>): void {
    this.handlers.push(handler);
  }
  unsubscribe(handler: Handler<T>): void {
    const i = this.handlers.indexOf(handler);
    if (i >= 0) this.handlers.splice(i, 1);
  }
  unsubscribeAll(): void {
    this.handlers = [];
  }
  raiseEvent(args: T): void {
    if (this.handlers.length === 0) return;
    for (const h of this.handlers.slice()) h(args);
  }
  get count(): number {
    return this.handlers.length;
  }
}

export interface Deletable {
  delete(): void;
}

/** An ordered collection that tells its owner about every change. */
export class ObservableArray<T> {
  private items: T[] = [];
  constructor(
    private readonly onAdd: (item: T) => void,
    private readonly onRemove: (item: T) => void,
  ) {}
  add(...items: T[]): void {
    for (const it of items) {
      this.items.push(it);
      this.onAdd(it);
    }
  }
  insert(index: number, item: T): void {
    this.items.splice(Math.max(0, Math.min(index, this.items.length)), 0, item);
    this.onAdd(item);
  }
  remove(item: T, callDeleteOnChildren = false): void {
    const i = this.items.indexOf(item);
    if (i < 0) return;
    this.items.splice(i, 1);
    this.onRemove(item);
    if (callDeleteOnChildren) (item as unknown as Partial<Deletable>).delete?.();
  }
  removeAt(index: number): void {
    const it = this.items[index];
    if (it !== undefined) this.remove(it);
  }
  clear(callDeleteOnChildren = false): void {
    for (const it of this.items.slice()) this.remove(it, callDeleteOnChildren);
  }
  get(index: number): T {
    return this.items[index];
  }
  getById(id: string): T | undefined {
    return this.items.find((it) => (it as unknown as { id?: string }).id === id);
  }
  contains(item: T): boolean {
    return this.items.includes(item);
  }
  size(): number {
    return this.items.length;
  }
  asArray(): T[] {
    return this.items;
  }
  [Symbol.iterator](): Iterator<T> {
    return this.items[Symbol.iterator]();
  }
}

const NAMED: Record<string, number> = {
  transparent: 0x00000000,
  black: 0xff000000,
  white: 0xffffffff,
  red: 0xffff0000,
  green: 0xff008000,
  blue: 0xff0000ff,
  gray: 0xff808080,
  grey: 0xff808080,
  yellow: 0xffffff00,
  orange: 0xffffa500,
};

/**
 * Reads "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb(...)", "rgba(...)" and a few names into
 * a 32-bit ARGB number (alpha in the top byte). Unreadable text gives opaque black.
 */
export function parseColorToUIntArgb(color: string | undefined): number {
  if (!color) return 0xff000000;
  const c = color.trim().toLowerCase();
  if (c.startsWith("#")) {
    let h = c.slice(1);
    if (h.length === 3 || h.length === 4) h = [...h].map((ch) => ch + ch).join("");
    const v = (i: number) => {
      const n = parseInt(h.slice(i, i + 2), 16);
      return Number.isNaN(n) ? 0 : n;
    };
    const a = h.length >= 8 ? v(6) : 255;
    return ((a << 24) | (v(0) << 16) | (v(2) << 8) | v(4)) >>> 0;
  }
  const m = /^rgba?\(([^)]*)\)$/.exec(c);
  if (m) {
    const parts = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    const [r, g, b] = parts.map((p) => Math.max(0, Math.min(255, Math.round(p || 0))));
    const a = parts.length > 3 ? Math.max(0, Math.min(1, parts[3])) : 1;
    return ((Math.round(a * 255) << 24) | ((r ?? 0) << 16) | ((g ?? 0) << 8) | (b ?? 0)) >>> 0;
  }
  return NAMED[c] ?? 0xff000000;
}

const cssCache = new Map<number, string>();
/** ARGB number to a canvas colour text (cached). */
/** An 8-bit alpha as the number the colour texts carry. */
export const cssAlpha = (a: number): number => +(a / 255).toFixed(4);

export function argbToCss(argb: number): string {
  let s = cssCache.get(argb);
  if (s === undefined) {
    const a = (argb >>> 24) & 255;
    s = `rgba(${(argb >>> 16) & 255},${(argb >>> 8) & 255},${argb & 255},${cssAlpha(a)})`;
    if (cssCache.size > 4096) cssCache.clear();
    cssCache.set(argb, s);
  }
  return s;
}

let nextId = 0;
export function makeId(prefix: string): string {
  nextId += 1;
  return `${prefix}-${nextId}`;
}
