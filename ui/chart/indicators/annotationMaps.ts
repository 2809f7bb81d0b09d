// Keyed maps of the price pane's kit annotations: each map (one per drawing, such as
// the gap boxes or the swing dots) is made to hold exactly the annotations of its
// latest spec list; an annotation whose key stays is updated in place.

import {
  BoxAnnotation,
  CustomAnnotation,
  EHorizontalAnchorPoint,
  EVerticalAnchorPoint,
  LineAnnotation,
  TextAnnotation,
  type AnnotationBase,
  type ChartSurface,
} from "../../chartkit";
import type { AnnotationSpec } from "./zones";

const H = { left: EHorizontalAnchorPoint.Left, center: EHorizontalAnchorPoint.Center } as const;
const V = { top: EVerticalAnchorPoint.Top, center: EVerticalAnchorPoint.Center, bottom: EVerticalAnchorPoint.Bottom } as const;

function create(spec: AnnotationSpec): AnnotationBase {
  switch (spec.kind) {
    case "box":
      return new BoxAnnotation({ isEditable: false });
    case "line":
      return new LineAnnotation({ isEditable: false });
    case "text":
      return new TextAnnotation({ isEditable: false });
    case "dot":
      return new CustomAnnotation({ isEditable: false });
  }
}

function dotPainter(radius: number, color: string) {
  return (ctx: CanvasRenderingContext2D, x: number, y: number) => {
    ctx.fillStyle = color;
    ctx.beginPath();
    ctx.arc(x, y, radius, 0, Math.PI * 2);
    ctx.fill();
  };
}

function apply(a: AnnotationBase, spec: AnnotationSpec, fontFamily: string): void {
  a.isHidden = spec.hidden === true;
  switch (spec.kind) {
    case "box":
      Object.assign(a, { x1: spec.x1, x2: spec.x2, y1: spec.y1, y2: spec.y2, fill: spec.fill, stroke: spec.stroke, strokeThickness: spec.strokeThickness });
      break;
    case "line":
      Object.assign(a, { x1: spec.x1, x2: spec.x2, y1: spec.y1, y2: spec.y2, stroke: spec.stroke, strokeThickness: spec.strokeThickness, strokeDashArray: spec.dash });
      break;
    case "text": {
      const t = a as TextAnnotation;
      Object.assign(t, {
        x1: spec.x, y1: spec.y, text: spec.text, textColor: spec.color, fontSize: spec.fontSize, fontFamily, background: spec.background,
        borderColor: spec.borderColor ?? "transparent", borderThickness: spec.borderThickness ?? 0, horizontalAnchorPoint: H[spec.hAnchor], verticalAnchorPoint: V[spec.vAnchor],
      });
      break;
    }
    case "dot": {
      const c = a as CustomAnnotation;
      Object.assign(c, { x1: spec.x, y1: spec.y, extent: spec.radius + 1, paint: dotPainter(spec.radius, spec.color) });
      break;
    }
  }
}

interface Entry {
  ann: AnnotationBase;
  kind: AnnotationSpec["kind"];
}

/** The annotation maps of one price surface. */
export class AnnotationMaps {
  private readonly maps = new Map<string, Map<string, Entry>>();

  private drop(surface: ChartSurface | null, e: Entry): void {
    try {
      surface?.annotations.remove(e.ann);
      e.ann.delete();
    } catch {
      // gone already
    }
  }

  /** Makes the named map hold exactly the listed annotations; true when anything changed. */
  sync(surface: ChartSurface, name: string, specs: readonly AnnotationSpec[], fontFamily: string): boolean {
    let map = this.maps.get(name);
    if (!map) this.maps.set(name, (map = new Map()));
    if (map.size === 0 && specs.length === 0) return false;
    const wanted = new Set(specs.map((s) => s.key));
    for (const [key, e] of map) {
      if (wanted.has(key)) continue;
      this.drop(surface, e);
      map.delete(key);
    }
    for (const spec of specs) {
      let e = map.get(spec.key);
      if (e && e.kind !== spec.kind) {
        this.drop(surface, e);
        e = undefined;
      }
      if (!e) {
        e = { ann: create(spec), kind: spec.kind };
        map.set(spec.key, e);
        surface.annotations.add(e.ann);
      }
      apply(e.ann, spec, fontFamily);
    }
    return true;
  }

  /** The annotations of one map, by key (for diagnostics). */
  entries(name: string): ReadonlyMap<string, Entry> {
    return this.maps.get(name) ?? new Map();
  }

  /** Removes every annotation of every map; true when there was any. */
  clear(surface: ChartSurface | null): boolean {
    let held = false;
    for (const map of this.maps.values()) held ||= map.size > 0;
    for (const map of this.maps.values()) for (const e of map.values()) this.drop(surface, e);
    this.maps.clear();
    return held;
  }
}
