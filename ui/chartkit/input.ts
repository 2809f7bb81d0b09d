// Input routing: pointer, wheel and double-click events of a surface's element go to an editable
// annotation under the pointer (selection and dragging) or else to the enabled modifiers.
import type { AnnotationBase, AnnotationPass } from "./annotations";
import { Point, Rect } from "./core";
import type { ChartModifierBase2D, ModifierMouseArgs } from "./modifiers";
import { Invalidator, RepaintLevel } from "./repaint";

/** What the router needs of the surface it routes for. */
export interface InputTarget extends Invalidator {
  readonly seriesViewRect: Rect;
  readonly annotations: readonly AnnotationBase[];
  readonly modifiers: readonly ChartModifierBase2D[];
  /** The drawing pass of an annotation, for hit tests and drags (undefined when it cannot be drawn). */
  annotationPass(annotation: AnnotationBase): AnnotationPass | undefined;
}

const WHEEL_LINE_PX = 40;
const WHEEL_PAGE_PX = 400;

/** Events that end a pointer's gesture: they reach every modifier, handled or not, for its bookkeeping. */
function endsGesture(e: Event | undefined): boolean {
  const t = e?.type;
  return t === "pointerup" || t === "pointerleave" || t === "pointercancel";
}

export class InputRouter {
  private dragged?: AnnotationBase;
  private readonly listeners: [string, EventListener][] = [];

  constructor(
    private readonly root: HTMLElement,
    private readonly target: InputTarget,
  ) {
    this.on("pointerdown", (ev) => this.down(ev as PointerEvent));
    this.on("pointermove", (ev) => this.move(ev as PointerEvent));
    this.on("pointerup", (ev) => this.up(ev as PointerEvent));
    this.on("pointercancel", (ev) => this.up(ev as PointerEvent));
    this.on("pointerleave", (ev) => {
      const a = this.args(ev as PointerEvent);
      this.each(a, (m) => m.modifierMouseLeave(a));
    });
    this.on(
      "wheel",
      (ev) => {
        const a = this.args(ev as WheelEvent);
        this.each(a, (m) => m.modifierMouseWheel(a));
        if (a.handled) ev.preventDefault();
      },
      { passive: false },
    );
    this.on("dblclick", (ev) => {
      const a = this.args(ev as MouseEvent);
      this.each(a, (m) => m.modifierDoubleClick(a));
    });
  }

  /** Forgets an annotation that left the surface (a drag of it ends without its end event). */
  forget(annotation: AnnotationBase): void {
    if (this.dragged === annotation) this.dragged = undefined;
  }

  dispose(): void {
    for (const [name, fn] of this.listeners) this.root.removeEventListener(name, fn);
    this.listeners.length = 0;
    this.dragged = undefined;
  }

  private on(name: string, fn: EventListener, opts?: AddEventListenerOptions): void {
    this.root.addEventListener(name, fn, opts);
    this.listeners.push([name, fn]);
  }

  private args(e: PointerEvent | WheelEvent | MouseEvent): ModifierMouseArgs {
    const b = this.root.getBoundingClientRect();
    const pe = e as PointerEvent;
    let delta = 0;
    if (e.type === "wheel") {
      const we = e as WheelEvent;
      delta = we.deltaY * (we.deltaMode === 1 ? WHEEL_LINE_PX : we.deltaMode === 2 ? WHEEL_PAGE_PX : 1);
    }
    return {
      mousePoint: new Point(e.clientX - b.left, e.clientY - b.top),
      button: e.button ?? 0,
      pointerId: pe.pointerId ?? 1,
      pointerType: pe.pointerType ?? "mouse",
      ctrlKey: e.ctrlKey,
      shiftKey: e.shiftKey,
      altKey: e.altKey,
      mouseWheelDelta: delta,
      nativeEvent: e,
      handled: false,
    };
  }

  private each(a: ModifierMouseArgs, call: (m: ChartModifierBase2D) => void): void {
    const ending = endsGesture(a.nativeEvent);
    for (const m of this.target.modifiers.slice()) {
      if (!m.isEnabled) continue;
      if (a.handled && !m.receiveHandledEvents && !ending) continue;
      call(m);
    }
  }

  /** The pointer in series view coordinates. */
  private local(a: ModifierMouseArgs): Point {
    const r = this.target.seriesViewRect;
    return new Point(a.mousePoint.x - r.left, a.mousePoint.y - r.top);
  }

  private down(e: PointerEvent): void {
    const a = this.args(e);
    try {
      this.root.setPointerCapture?.(e.pointerId);
    } catch {
      /* capture is best effort */
    }
    const rect = this.target.seriesViewRect;
    const list = this.target.annotations;
    if (e.button === 0 && rect.contains(a.mousePoint.x, a.mousePoint.y)) {
      const p = this.local(a);
      for (let i = list.length - 1; i >= 0; i--) {
        const ann = list[i];
        if (!ann.isEditable || ann.isHidden) continue;
        const pass = this.target.annotationPass(ann);
        if (pass && ann.hitTest(p.x, p.y, pass)) {
          for (const other of list) if (other !== ann) other.isSelected = false;
          ann.isSelected = true;
          this.dragged = ann;
          ann.dragStarted.raiseEvent({ sender: ann });
          e.preventDefault();
          return;
        }
      }
    }
    for (const ann of list) if (ann.isSelected) ann.isSelected = false;
    this.each(a, (m) => m.modifierMouseDown(a));
  }

  private move(e: PointerEvent): void {
    const a = this.args(e);
    const dragged = this.dragged;
    if (dragged) {
      const pass = this.target.annotationPass(dragged);
      if (pass) {
        const p = this.local(a);
        dragged.dragTo(p.x, Math.max(0, Math.min(this.target.seriesViewRect.height, p.y)), pass);
        dragged.dragDelta.raiseEvent({ sender: dragged });
        this.target.invalidate(RepaintLevel.Cursor);
      }
      return;
    }
    this.each(a, (m) => m.modifierMouseMove(a));
  }

  private up(e: PointerEvent): void {
    const a = this.args(e);
    const d = this.dragged;
    if (d) {
      this.dragged = undefined;
      d.dragEnded.raiseEvent({ sender: d });
      return;
    }
    this.each(a, (m) => m.modifierMouseUp(a));
  }
}
