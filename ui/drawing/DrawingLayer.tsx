// The drawing layer laid over a chart's plot: it turns pointer and key input into changes of
// the tab's shapes and drawing settings, keeps the transient state (selection, hover, the
// shape being placed, drags, the text being edited, the clipboard and the undo history) and
// paints through ./render. It stores nothing itself: every change goes out through the
// callbacks.
import { memo, useCallback, useEffect, useLayoutEffect, useReducer, useRef, type CSSProperties } from "react";
import { formatPrice } from "../connectors/tickSizes";
import { useI18n } from "../platform/i18n/I18nProvider";
import { CURSOR_TOOLS, FIXED_PATH_LENGTH, RETRACEMENT_LEVELS, placingClass, typeOfTool, toolOfType } from "./catalogue";
import { UndoHistory, applyHandleDrag, translateShape } from "./edit";
import { hitTestHandle, hitTestShape, labelOf, type DrawingHandle } from "./hitTest";
import { isEditableTarget, keyAction } from "./keys";
import { snapMoved, snapPoint, magnetActive } from "./magnet";
import type { FigureBar } from "./measure";
import type { IndicatorBar } from "../indicators";
import { groupTransform, makeMapping, type Mapping, type PlotRect, type Range } from "./mapping";
import { buildWyckoffShape, mergePoints, newShapeId, pastedShapeId, shiftConstrain } from "./placing";
import { LineAlertWatch } from "./lineAlerts";
import { FavoriteToolsBar } from "./FavoriteToolsBar";
import { ShapeToolbar } from "./ShapeToolbar";
import { layerCursor, paintShapes, paintSnapMarker } from "./render";
import { styleForTool, textSizeOf } from "./styles";
import { DRAFT_ID, shapeForm, type ChartPoint, type DrawingSettings, type DrawingShape, type DrawingStyle } from "./types";

/** What the layer needs of the chart's surface: its live visible ranges and a change signal. */
export interface DrawingSurface {
  liveRanges(): { x: Range; y: Range } | null;
  /** Calls `cb` after every render and every visible-range change; returns the unsubscribe. */
  subscribe(cb: () => void): () => void;
}

export interface DrawingLayerProps {
  width: number;
  height: number;
  xRange: Range | null;
  yRange: Range | null;
  plotRect?: PlotRect | null;
  surface?: DrawingSurface | null;
  /** The chart's bars: the magnet snaps to them and the computed tools read them. */
  ohlcData?: FigureBar[];
  /** Passed through to the volume profile drawings. */
  ohlcDataWithVolume?: IndicatorBar[];
  volumeProfileSettings?: Record<string, unknown>;
  clusterPriceStep?: number;
  tickSize?: number;
  settings: DrawingSettings;
  shapes: DrawingShape[];
  onChangeShapes?: (list: DrawingShape[]) => void;
  onDrawingSettingsChange?: (s: DrawingSettings) => void;
  overlayBottom?: number;
  lastAppliedStylesByTool?: Record<string, DrawingStyle>;
  onLastAppliedStylesChange?: (patch: Record<string, DrawingStyle>) => void;
  styleTemplates?: unknown[];
  favoriteDrawingTools?: unknown[];
  onFavoriteDrawingToolsChange?: (list: unknown[]) => void;
  currentPrice?: number | null;
  currentX?: number | null;
  onDrawingAlert?: (s: DrawingShape) => void;
  fontFamily?: string;
}

interface LayerState {
  selection: string[];
  hovered: string | null;
  hoveredHandle: DrawingHandle | null;
  activeHandle: DrawingHandle | null;
  movingId: string | null;
  lastPointer: { x: number; y: number } | null;
  preDrag: DrawingShape[] | null;
  pending: DrawingShape[] | null;
  frame: number;
  placing: ChartPoint[];
  twoStart: ChartPoint | null;
  twoCurrent: ChartPoint | null;
  freehand: boolean;
  editingId: string | null;
  buffer: string;
  snap: ChartPoint | null;
  clipboard: DrawingShape[];
  history: UndoHistory;
  ctrl: boolean;
  shift: boolean;
  pendingReturn: string | null;
  /** The newest list the layer reported, until the props bring a new one. */
  latest: DrawingShape[];
  /** The props' list the layer last saw. */
  seen: DrawingShape[];
  pointerOver: boolean;
  /** Where the last press was, in the pointer's own (fractional) coordinates. */
  lastPress: { x: number; y: number } | null;
}

const isDrawingMode = (s: DrawingSettings) => !!s.enabled && !CURSOR_TOOLS.has(s.tool);
/** Placing classes completed by Enter, Escape, a double-click or a right-click. */
const isMulti = (cls: string) => cls === "path" || cls === "fixedPath" || cls === "threeClick";

function Layer(props: DrawingLayerProps) {
  const { t } = useI18n();
  const [, bump] = useReducer((n: number) => n + 1, 0);
  const rootRef = useRef<HTMLDivElement>(null);
  const shapesCanvas = useRef<HTMLCanvasElement>(null);
  const markCanvas = useRef<HTMLCanvasElement>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const st = useRef<LayerState>(null as unknown as LayerState);
  if (!st.current)
    st.current = {
      selection: [], hovered: null, hoveredHandle: null, activeHandle: null, movingId: null, lastPointer: null, preDrag: null,
      pending: null, frame: 0, placing: [], twoStart: null, twoCurrent: null, freehand: false, editingId: null, buffer: "",
      snap: null, clipboard: [], history: new UndoHistory(), ctrl: false, shift: false, pendingReturn: null, latest: props.shapes,
      seen: props.shapes, pointerOver: false, lastPress: null,
    };
  const labels = { text: t("drawLayer.text"), note: t("drawLayer.note"), callout: t("drawLayer.callout") };
  const labelsRef = useRef(labels);
  labelsRef.current = labels;

  const { width, height, xRange, yRange, plotRect, settings, shapes } = props;
  const overlayBottom = props.overlayBottom ?? 0;
  const mapping = makeMapping(xRange, yRange, width, height, plotRect);
  const mappingRef = useRef<Mapping | null>(mapping);
  mappingRef.current = mapping;
  const drawing = isDrawingMode(settings);
  const hidden = !!settings.hideObjects && !drawing;
  const active = !hidden && width > 0 && height > 0 && (drawing || shapes.length > 0 || settings.showFavoritesPanel !== false);

  // a new list from the tab replaces the layer's own idea of it
  const s0 = st.current;
  if (s0.seen !== shapes) {
    s0.seen = shapes;
    if (!s0.pending) s0.latest = shapes;
  }

  useEffect(() => {
    const s = st.current;
    if (s.pendingReturn && shapes.some((x) => x.id === s.pendingReturn)) s.pendingReturn = null;
    const primary = s.selection[0];
    if (primary && primary !== s.pendingReturn) {
      const sh = shapes.find((x) => x.id === primary);
      if (!sh || sh.style?.disableSelection) {
        s.selection = [];
        bump();
      }
    }
  }, [shapes]);

  // the style of a newly selected shape becomes the one its tool's next shape starts from
  const primaryId = st.current.selection[0] ?? null;
  const primaryShape = primaryId ? (st.current.pending ?? st.current.latest).find((x) => x.id === primaryId) : undefined;
  useEffect(() => {
    if (!primaryShape) return;
    propsRef.current.onLastAppliedStylesChange?.({ [primaryShape.type]: structuredClone(primaryShape.style ?? {}) });
    // only a change of the selected shape or of its style counts
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [primaryId, primaryShape?.style]);

  // entering drawing mode with the favourites bar hidden shows it
  useEffect(() => {
    if (drawing && settings.showFavoritesPanel === false) propsRef.current.onDrawingSettingsChange?.({ ...settings, showFavoritesPanel: true });
  }, [drawing, settings]);

  const current = () => st.current.pending ?? st.current.latest;

  const report = useCallback((list: DrawingShape[]) => {
    st.current.latest = list;
    propsRef.current.onChangeShapes?.(list);
  }, []);

  // ---- line alerts: every change of the last bar, the shapes or the callbacks is one evaluation
  const alertWatch = useRef(new LineAlertWatch()).current;
  const { currentPrice, currentX, onDrawingAlert, onChangeShapes } = props;
  useEffect(() => {
    const s = st.current;
    const result = alertWatch.see(currentPrice, currentX, current(), !!onDrawingAlert, Date.now());
    if (!result || result.fired.length === 0) return;
    if (result.disarmed) {
      // not an edit of the user's: the undo history does not hold it
      if (s.pending) s.pending = result.disarmed;
      report(result.disarmed);
    }
    for (const shape of result.fired) onDrawingAlert?.(shape);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentPrice, currentX, shapes, onDrawingAlert, onChangeShapes]);

  const commitChange = useCallback(
    (list: DrawingShape[]) => {
      st.current.history.push(current());
      report(list);
    },
    [report],
  );

  // ---- pointer helpers
  const localPoint = (e: { clientX: number; clientY: number }) => {
    const el = rootRef.current;
    if (!el) return null;
    const b = el.getBoundingClientRect();
    return { x: e.clientX - b.left, y: e.clientY - b.top };
  };

  const snapped = (px: number, py: number): ChartPoint | null => {
    const m = mappingRef.current;
    if (!m) return null;
    const p = propsRef.current;
    const s = st.current;
    const pt = snapPoint(m, px, py, p.ohlcData ?? [], { active: magnetActive(p.settings.magnet !== false, s.ctrl), radiusPx: p.settings.magnetRadiusPx });
    const raw = { x: m.time(px), y: m.price(py) };
    s.snap = snapMoved(raw, pt) ? pt : null;
    return pt;
  };

  const endDrag = useCallback(() => {
    const s = st.current;
    if (!s.preDrag) return;
    if (s.frame) cancelAnimationFrame(s.frame);
    s.frame = 0;
    const pending = s.pending;
    s.pending = null;
    if (pending) report(pending);
    s.history.push(s.preDrag);
    s.preDrag = null;
    s.activeHandle = null;
    s.movingId = null;
    s.lastPointer = null;
    s.snap = null;
    bump();
  }, [report]);

  const schedule = (list: DrawingShape[]) => {
    const s = st.current;
    s.pending = list;
    if (!s.frame)
      s.frame = requestAnimationFrame(() => {
        s.frame = 0;
        if (s.pending) {
          s.latest = s.pending;
          propsRef.current.onChangeShapes?.(s.pending);
        }
      });
    bump();
  };

  const resetPlacing = () => {
    const s = st.current;
    s.placing = [];
    s.twoStart = null;
    s.twoCurrent = null;
    s.freehand = false;
  };

  /** Appends a completed shape and returns to the cursor unless the tool is kept. */
  const complete = useCallback(
    (shape: Omit<DrawingShape, "id" | "style"> & { style?: DrawingStyle }) => {
      const p = propsRef.current;
      const tool = toolOfType(p.settings.tool);
      const id = newShapeId();
      const full: DrawingShape = { ...shape, id, style: shape.style ?? styleForTool(tool, p.settings, p.lastAppliedStylesByTool) } as DrawingShape;
      commitChange([...current(), full]);
      resetPlacing();
      const s = st.current;
      if (!p.settings.keepDrawing && !CURSOR_TOOLS.has(tool) && tool !== "eraser") {
        s.hovered = null;
        s.hoveredHandle = null;
        s.activeHandle = null;
        s.movingId = null;
        s.snap = null;
        p.onDrawingSettingsChange?.({ ...p.settings, tool: "cursor", enabled: false, hideObjects: false });
        s.selection = [id];
        s.pendingReturn = id;
      }
      bump();
      return full;
    },
    [commitChange],
  );

  /** Completes a path or three-point shape from the given candidates, or discards them. */
  const completeMulti = (cands: ChartPoint[]) => {
    const p = propsRef.current;
    const tool = toolOfType(p.settings.tool);
    const cls = placingClass(tool);
    const pts = mergePoints(cands);
    const ok = cls === "threeClick" ? pts.length === 3 : pts.length >= 2;
    if (ok) complete({ type: tool, points: pts });
    else resetPlacing();
    bump();
  };

  const multiCount = () => {
    const cls = placingClass(toolOfType(propsRef.current.settings.tool));
    return cls === "threeClick" ? 3 : cls === "path" || cls === "fixedPath" || cls === "freehand" ? 2 : Infinity;
  };

  const openEditor = (id: string, text: string) => {
    const s = st.current;
    s.editingId = id;
    s.buffer = text;
    s.selection = [id];
    bump();
  };

  const commitEditor = useCallback(() => {
    const s = st.current;
    if (!s.editingId) return;
    const id = s.editingId;
    const text = s.buffer.trim() || labelsRef.current.text;
    s.editingId = null;
    s.buffer = "";
    const list = current();
    if (list.some((x) => x.id === id)) commitChange(list.map((x) => (x.id === id ? { ...x, text } : x)));
    bump();
  }, [commitChange]);

  const cancelEditor = () => {
    const s = st.current;
    s.editingId = null;
    s.buffer = "";
    bump();
  };

  // ---- pointer input
  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    const p = propsRef.current;
    const m = mappingRef.current;
    const at = localPoint(e);
    if (!m || !at) return;
    const s = st.current;
    s.ctrl = e.ctrlKey || e.metaKey;
    s.shift = e.shiftKey;
    s.lastPress = at;
    if (p.settings.lockObjects) return;
    if (s.editingId) commitEditor();
    const tool = toolOfType(p.settings.tool);
    if (e.button === 2) {
      e.preventDefault();
      if (isDrawingMode(p.settings)) rightClick(at);
      return;
    }
    if (e.button !== 0) return;
    rootRef.current?.setPointerCapture?.(e.pointerId);
    if (isDrawingMode(p.settings)) {
      e.preventDefault();
      placePress(tool, at);
      return;
    }
    // selection mode
    const list = current();
    const primary = list.find((x) => x.id === s.selection[0]);
    if (primary) {
      const h = hitTestHandle(primary, at, m, !!p.settings.lockObjects, labelsRef.current.text);
      if (h) {
        s.preDrag = list;
        if (h.kind === "center") s.movingId = primary.id;
        else s.activeHandle = h;
        s.lastPointer = at;
        bump();
        return;
      }
    }
    const hit = hitTestShape(list, at, m, false, labelsRef.current.text);
    if (s.ctrl) {
      if (hit) s.selection = s.selection.includes(hit) ? s.selection.filter((x) => x !== hit) : [...s.selection, hit];
    } else s.selection = hit ? [hit] : [];
    const sh = hit ? list.find((x) => x.id === hit) : null;
    if (sh && !sh.type.startsWith("wyckoff") && !sh.locked && !p.settings.lockObjects) {
      s.preDrag = list;
      s.movingId = sh.id;
      s.lastPointer = at;
    }
    bump();
  };

  const placePress = (tool: string, at: { x: number; y: number }) => {
    const p = propsRef.current;
    const m = mappingRef.current!;
    const s = st.current;
    const cls = placingClass(tool);
    if (cls === "eraser") {
      const list = current();
      const hit = hitTestShape(list, at, m, true, labelsRef.current.text);
      if (hit) commitChange(list.filter((x) => x.id !== hit));
      return;
    }
    const pt = snapped(at.x, at.y);
    if (!pt) return;
    switch (cls) {
      case "oneClick":
        if (tool === "hline") complete({ type: "hline-shape", y: pt.y, style: styleForTool("hline", p.settings, p.lastAppliedStylesByTool) });
        else if (tool === "vline") complete({ type: "vline", p1: { x: pt.x, y: m.yRange.min }, p2: { x: pt.x, y: m.yRange.max } });
        else complete({ type: tool, point: pt });
        return;
      case "oneClickText": {
        const text = tool === "note" ? labelsRef.current.note : labelsRef.current.text;
        const shape = complete({ type: tool, point: pt, text });
        openEditor(shape.id, text);
        return;
      }
      case "twoClick": {
        if (!s.twoStart) {
          s.twoStart = pt;
          s.twoCurrent = pt;
          bump();
          return;
        }
        const end = s.shift ? shiftConstrain(s.twoStart, pt, tool) : pt;
        const rec: Omit<DrawingShape, "id" | "style"> = { type: tool, p1: s.twoStart, p2: end };
        if (tool === "fibRetracement" || tool === "premiumDiscount") rec.levels = [...RETRACEMENT_LEVELS];
        if (tool === "callout") rec.text = labelsRef.current.callout;
        complete(rec);
        return;
      }
      case "threeClick":
      case "wyckoff": {
        if (s.placing.length === 0) s.placing = [pt, pt];
        else if (s.placing.length === 2) s.placing = [s.placing[0], pt, pt];
        else if (cls === "threeClick") {
          complete({ type: tool, points: [s.placing[0], s.placing[1], pt] });
          return;
        } else {
          const p0 = s.placing[0];
          const p1 = s.placing[1];
          resetPlacing();
          const shape = buildWyckoffShape(tool, p0, p1, pt, styleForTool(tool, p.settings, p.lastAppliedStylesByTool), "");
          complete({ type: tool, points: shape.points, style: shape.style });
          return;
        }
        bump();
        return;
      }
      case "path":
      case "fixedPath": {
        const need = FIXED_PATH_LENGTH[tool];
        if (need && s.placing.length > 0) {
          const pts = [...s.placing.slice(0, -1), pt];
          if (pts.length >= need) {
            complete({ type: tool, points: pts.slice(0, need) });
            return;
          }
        }
        s.placing = s.placing.length === 0 ? [pt, pt] : [...s.placing.slice(0, -1), pt, pt];
        bump();
        return;
      }
      case "freehand":
        s.freehand = true;
        s.placing = [pt, pt];
        bump();
        return;
    }
  };

  const rightClick = (at: { x: number; y: number }) => {
    const p = propsRef.current;
    const s = st.current;
    if (s.placing.length > 0 && isMulti(placingClass(toolOfType(p.settings.tool)))) {
      const pt = snapped(at.x, at.y);
      const cands = pt ? [...s.placing.slice(0, -1), pt] : s.placing;
      if (s.placing.length >= multiCount()) completeMulti(cands);
    }
    resetPlacing();
    s.snap = null;
    p.onDrawingSettingsChange?.({ ...propsRef.current.settings, tool: "cursor", enabled: false, hideObjects: false });
    bump();
  };

  const onPointerMove = (e: React.PointerEvent<HTMLDivElement>) => {
    const p = propsRef.current;
    const m = mappingRef.current;
    const at = localPoint(e);
    if (!m || !at) return;
    const s = st.current;
    s.shift = e.shiftKey;
    s.pointerOver = true;
    if (s.preDrag && (e.buttons & 1) === 0) {
      endDrag();
      return;
    }
    if (s.activeHandle) {
      const h = s.activeHandle;
      const pt = snapped(at.x, at.y) ?? { x: m.time(at.x), y: m.price(at.y) };
      const base = current();
      schedule(base.map((x) => (x.id === h.id ? applyHandleDrag(x, h, pt, m) : x)));
      return;
    }
    if (s.movingId && s.lastPointer) {
      let dx = m.time(at.x) - m.time(s.lastPointer.x);
      let dy = m.price(at.y) - m.price(s.lastPointer.y);
      s.lastPointer = at;
      if (s.shift) {
        if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
        else dx = 0;
      }
      const ids = s.selection.length > 1 ? new Set(s.selection) : new Set([s.movingId]);
      const lockAll = !!p.settings.lockObjects;
      schedule(current().map((x) => (ids.has(x.id) && !x.locked && !lockAll ? translateShape(x, dx, dy) : x)));
      return;
    }
    if (isDrawingMode(p.settings)) {
      const tool = toolOfType(p.settings.tool);
      const cls = placingClass(tool);
      if (cls === "eraser") return;
      const pt = snapped(at.x, at.y);
      if (!pt) return;
      if (cls === "twoClick" && s.twoStart) s.twoCurrent = s.shift ? shiftConstrain(s.twoStart, pt, tool) : pt;
      else if (cls === "freehand" && s.freehand) {
        const last = s.placing[s.placing.length - 1];
        if (!last || Math.abs(last.x - pt.x) > 1e-8 || Math.abs(last.y - pt.y) > 1e-8) s.placing = [...s.placing, pt];
      } else if (s.placing.length > 0) s.placing = [...s.placing.slice(0, -1), pt];
      bump();
      return;
    }
    hover(at);
  };

  const hover = (at: { x: number; y: number }) => {
    const m = mappingRef.current;
    const s = st.current;
    if (!m) return;
    const list = current();
    const hovered = hitTestShape(list, at, m, false, labelsRef.current.text);
    const primary = list.find((x) => x.id === s.selection[0]);
    const hh = (primary && hitTestHandle(primary, at, m, !!propsRef.current.settings.lockObjects, labelsRef.current.text)) || (hovered ? hitTestHandle(list.find((x) => x.id === hovered)!, at, m, !!propsRef.current.settings.lockObjects, labelsRef.current.text) : null);
    if (hovered !== s.hovered || hh?.kind !== s.hoveredHandle?.kind || hh?.index !== s.hoveredHandle?.index) {
      s.hovered = hovered;
      s.hoveredHandle = hh;
      // take the press that may follow at once, before the next render
      const el = rootRef.current;
      if (el && !isDrawingMode(propsRef.current.settings)) el.style.pointerEvents = hovered || hh ? "auto" : "none";
      bump();
    }
  };

  const finishFreehand = () => {
    const s = st.current;
    if (!s.freehand) return;
    const pts = mergePoints(s.placing);
    s.freehand = false;
    if (s.placing.length >= 2 && pts.length >= 2) complete({ type: toolOfType(propsRef.current.settings.tool), points: pts });
    else resetPlacing();
    bump();
  };

  const onPointerUp = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    if (st.current.freehand) finishFreehand();
    if (st.current.preDrag) endDrag();
  };

  const onPointerLeave = () => {
    const s = st.current;
    s.pointerOver = false;
    if (s.freehand) finishFreehand();
    if (!s.preDrag) {
      s.hovered = null;
      s.hoveredHandle = null;
      s.snap = null;
      bump();
    }
  };

  const onDoubleClick = (e: React.MouseEvent<HTMLDivElement>) => {
    const p = propsRef.current;
    const m = mappingRef.current;
    // a mouse event's position is rounded to whole pixels; the presses before it are not
    const here = localPoint(e);
    const pressed = st.current.lastPress;
    const at = here && pressed && Math.abs(here.x - pressed.x) <= 1 && Math.abs(here.y - pressed.y) <= 1 ? pressed : here;
    if (!m || !at) return;
    const s = st.current;
    if (isDrawingMode(p.settings)) {
      const cls = placingClass(toolOfType(p.settings.tool));
      if (isMulti(cls) && s.placing.length >= multiCount()) {
        const pt = snapped(at.x, at.y);
        completeMulti(pt ? [...s.placing.slice(0, -1), pt] : s.placing);
      }
      return;
    }
    const list = current();
    const hit = hitTestShape(list, at, m, false, labelsRef.current.text);
    const sh = hit ? list.find((x) => x.id === hit) : null;
    if (sh && (sh.type === "text" || sh.type === "note" || sh.type === "callout")) {
      const text = typeof sh.text === "string" ? sh.text : sh.type === "callout" ? labelsRef.current.callout : "";
      openEditor(sh.id, text);
    }
  };

  // ---- keys, on the whole window
  useEffect(() => {
    const visibleNow = () => {
      const el = rootRef.current;
      return !!el && el.getClientRects().length > 0;
    };
    const down = (e: KeyboardEvent) => {
      const s = st.current;
      if (e.key === "Control" || e.key === "Meta") s.ctrl = true;
      if (e.key === "Shift") s.shift = true;
      if (s.editingId || isEditableTarget(e.target) || !visibleNow()) return;
      const p = propsRef.current;
      const m = mappingRef.current;
      const action = keyAction(e);
      if (!action) return;
      const list = current();
      const selected = new Set(s.selection);
      const tool = toolOfType(p.settings.tool);
      const cls = placingClass(tool);
      switch (action.kind) {
        case "escape": {
          if (s.freehand) finishFreehand();
          else if (s.placing.length >= multiCount() && isMulti(cls)) completeMulti(s.placing);
          resetPlacing();
          if (s.preDrag) endDrag();
          if (!CURSOR_TOOLS.has(p.settings.tool)) s.selection = [];
          s.snap = null;
          bump();
          return;
        }
        case "enter":
          if (s.freehand && s.placing.length >= 2) finishFreehand();
          else if ((cls === "path" || cls === "fixedPath") && s.placing.length >= 2) completeMulti(s.placing);
          else if (cls === "threeClick" && s.placing.length >= 3) completeMulti(s.placing);
          return;
        case "delete":
          if (selected.size === 0) return;
          commitChange(list.filter((x) => !selected.has(x.id)));
          s.selection = [];
          bump();
          return;
        case "undo":
        case "redo": {
          e.preventDefault();
          const next = action.kind === "undo" ? s.history.undo(list) : s.history.redo(list);
          if (next) report(next);
          bump();
          return;
        }
        case "duplicate": {
          e.preventDefault();
          const primary = list.find((x) => x.id === s.selection[0]);
          if (!primary || !m) return;
          const copy = { ...translateShape(structuredClone(primary), (m.xRange.max - m.xRange.min) * 0.02, 0), id: newShapeId() };
          commitChange([...list, copy]);
          s.selection = [copy.id];
          bump();
          return;
        }
        case "copy":
          e.preventDefault();
          if (selected.size === 0) return;
          s.clipboard = list.filter((x) => selected.has(x.id)).map((x) => structuredClone(x));
          return;
        case "paste": {
          e.preventDefault();
          if (s.clipboard.length === 0 || !m) return;
          const dx = (m.xRange.max - m.xRange.min) * 0.03;
          const dy = -(m.yRange.max - m.yRange.min) * 0.03;
          const pasted = s.clipboard.map((x) => ({ ...translateShape(structuredClone(x), dx, dy), id: pastedShapeId() }));
          commitChange([...list, ...pasted]);
          s.clipboard = pasted.map((x) => structuredClone(x));
          s.selection = pasted.map((x) => x.id);
          bump();
          return;
        }
        case "nudge": {
          if (selected.size === 0 || !m) return;
          e.preventDefault();
          const dx = ((m.xRange.max - m.xRange.min) / Math.max(10, m.width)) * 8 * action.dx;
          const dy = ((m.yRange.max - m.yRange.min) / Math.max(10, m.height)) * 8 * action.dy;
          const lockAll = !!p.settings.lockObjects;
          commitChange(list.map((x) => (selected.has(x.id) && !x.locked && !lockAll ? translateShape(x, dx, dy) : x)));
          return;
        }
      }
    };
    const up = (e: KeyboardEvent) => {
      const s = st.current;
      if (e.key === "Control" || e.key === "Meta") s.ctrl = false;
      if (e.key === "Shift") s.shift = false;
    };
    const blur = () => {
      const s = st.current;
      s.ctrl = false;
      s.shift = false;
      if (s.preDrag) endDrag();
    };
    const release = (e: PointerEvent) => {
      if (e.button === 0 && st.current.preDrag) endDrag();
    };
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    window.addEventListener("blur", blur);
    window.addEventListener("pointerup", release);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
      window.removeEventListener("blur", blur);
      window.removeEventListener("pointerup", release);
      const s = st.current;
      if (s.frame) cancelAnimationFrame(s.frame);
      s.frame = 0;
    };
    // the handlers read everything through refs
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // ---- selection mode: the layer takes the pointer only over drawings
  const selectionInput = !drawing && !settings.lockObjects && (settings.enabled || st.current.selection.length > 0);
  useEffect(() => {
    if (!selectionInput || !active) return;
    const move = (e: PointerEvent) => {
      const s = st.current;
      if (s.preDrag) return;
      const el = rootRef.current;
      if (!el) return;
      const b = el.getBoundingClientRect();
      const at = { x: e.clientX - b.left, y: e.clientY - b.top };
      if (at.x < 0 || at.y < 0 || at.x > b.width || at.y > b.height) {
        if (s.hovered || s.hoveredHandle) {
          s.hovered = null;
          s.hoveredHandle = null;
          bump();
        }
        return;
      }
      hover(at);
    };
    window.addEventListener("pointermove", move, { capture: true, passive: true });
    return () => window.removeEventListener("pointermove", move, { capture: true });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectionInput, active]);

  // ---- wheel turns in drawing mode go on to the chart
  useEffect(() => {
    const el = rootRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (!isDrawingMode(propsRef.current.settings) && !propsRef.current.settings.lockObjects) return;
      if ((e as WheelEvent & { __forwarded?: boolean }).__forwarded) return;
      const scope = el.closest(".chart-container") ?? el.parentElement;
      const target = scope?.querySelector<HTMLElement>('[id^="scichart-main"]');
      if (!target) return;
      e.preventDefault();
      const copy = new WheelEvent("wheel", {
        deltaX: e.deltaX, deltaY: e.deltaY, deltaZ: e.deltaZ, deltaMode: e.deltaMode, clientX: e.clientX, clientY: e.clientY,
        screenX: e.screenX, screenY: e.screenY, ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey,
        bubbles: true, cancelable: true,
      });
      (copy as WheelEvent & { __forwarded?: boolean }).__forwarded = true;
      target.dispatchEvent(copy);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);

  // ---- painting
  const s = st.current;
  const tool = toolOfType(settings.tool);
  const draft = buildDraft(s, tool, settings, props.lastAppliedStylesByTool);
  const shown = s.pending ?? s.latest;
  const selectionShown = s.selection;

  useLayoutEffect(() => {
    const c = shapesCanvas.current;
    const mk = markCanvas.current;
    const m = mappingRef.current;
    if (!c || !mk) return;
    const dpr = window.devicePixelRatio || 1;
    const h = Math.max(0, height - overlayBottom);
    for (const cv of [c, mk]) {
      const w = Math.round(width * dpr);
      const hh = Math.round(h * dpr);
      if (cv.width !== w) cv.width = w;
      if (cv.height !== hh) cv.height = hh;
    }
    const ctx = c.getContext("2d");
    const mctx = mk.getContext("2d");
    if (!ctx || !mctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, width, h);
    mctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    mctx.clearRect(0, 0, width, h);
    c.style.transform = "";
    if (!m || !active) return;
    paintShapes(ctx, {
      shapes: shown,
      draft,
      settings,
      mapping: m,
      hoveredId: s.hovered,
      selectedIds: selectionShown,
      editingId: s.editingId,
      labels: { text: labelsRef.current.text, callout: labelsRef.current.callout },
      formatPrice,
      font: props.fontFamily,
      bars: props.ohlcData,
      profile: {
        indicatorBars: props.ohlcDataWithVolume ?? [],
        chartBars: props.ohlcData ?? [],
        settings: props.volumeProfileSettings,
        clusterPriceStep: props.clusterPriceStep,
        tickSize: props.tickSize ?? 1,
      },
      words: { lot: t("drawLayer.lot"), ticks: t("drawLayer.ticks"), account: t("drawLayer.account") },
    });
    const showSnap = (drawing || !!s.preDrag) && s.snap;
    const accent = getComputedStyle(c).getPropertyValue("--accent").trim() || "#3b82f6";
    paintSnapMarker(mctx, showSnap ? { x: m.x(s.snap!.x), y: m.y(s.snap!.y) } : null, width, h, accent);
    applyTransform();
  });

  // ---- the group follows the chart between repaints
  const applyTransform = useCallback(() => {
    const c = shapesCanvas.current;
    const p = propsRef.current;
    if (!c) return;
    const live = p.surface?.liveRanges() ?? null;
    const pr = p.plotRect && p.plotRect.width > 0 && p.plotRect.height > 0 ? p.plotRect : { left: 0, top: 0, width: p.width, height: p.height };
    const tr = p.xRange && p.yRange ? groupTransform({ x: p.xRange, y: p.yRange }, live, pr.width, pr.height) : null;
    c.style.transformOrigin = `${pr.left}px ${pr.top}px`;
    c.style.transform = tr ? `matrix(${tr.join(",")})` : "";
  }, []);
  useEffect(() => {
    const sf = props.surface;
    if (!sf) return;
    return sf.subscribe(applyTransform);
  }, [props.surface, applyTransform]);

  // ---- pointer routing and cursor
  const lockAll = !!settings.lockObjects;
  const selectedShape = shown.find((x) => x.id === selectionShown[0]);
  // drawing mode takes the whole area (with the lock on it swallows the input unused);
  // selection mode only where a drawing lies under the pointer
  let pointerEvents: CSSProperties["pointerEvents"] = "none";
  if (active && drawing) pointerEvents = "auto";
  else if (active && selectionInput && (s.hovered || s.hoveredHandle || s.preDrag)) pointerEvents = "auto";
  const cursor = layerCursor({
    lockAll,
    selectedLocked: !!selectedShape?.locked,
    drawing,
    tool,
    handle: (s.activeHandle ?? s.hoveredHandle)?.kind ?? null,
    shapeUnder: !!s.hovered || !!s.movingId,
    dragging: !!s.preDrag,
  });

  const toolbarShape = active && mapping && !drawing && selectedShape && hasAnchor(selectedShape) ? selectedShape : null;
  const editing = s.editingId ? shown.find((x) => x.id === s.editingId) : null;
  const editor = editing && mapping ? editorBox(editing, mapping, s.buffer) : null;

  return (
    <div
      ref={rootRef}
      className="drawing-layer"
      data-drawing-mode={drawing ? "1" : "0"}
      data-selection={selectionShown.join(",")}
      style={{ position: "absolute", left: 0, top: 0, width, height: Math.max(0, height - overlayBottom), zIndex: 5, pointerEvents, cursor, overflow: "hidden" }}
      onPointerDown={lockAll ? undefined : onPointerDown}
      onPointerMove={lockAll ? undefined : onPointerMove}
      onPointerUp={lockAll ? undefined : onPointerUp}
      onPointerLeave={onPointerLeave}
      onDoubleClick={lockAll ? undefined : onDoubleClick}
      onContextMenu={(e) => {
        if (drawing) e.preventDefault();
      }}
    >
      <canvas ref={shapesCanvas} className="drawing-shapes" style={{ position: "absolute", left: 0, top: 0, width, height: Math.max(0, height - overlayBottom) }} />
      <canvas ref={markCanvas} className="drawing-marks" style={{ position: "absolute", left: 0, top: 0, width, height: Math.max(0, height - overlayBottom) }} />
      {editor && editing && (
        <input
          autoFocus
          className="drawing-text-editor"
          value={s.buffer}
          onChange={(e) => {
            st.current.buffer = e.target.value;
            bump();
          }}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Enter") commitEditor();
            else if (e.key === "Escape") cancelEditor();
          }}
          onPointerDown={(e) => e.stopPropagation()}
          onBlur={commitEditor}
          style={{
            position: "absolute",
            left: editor.left,
            top: editor.top,
            width: editor.width,
            height: editor.height,
            fontSize: editor.size,
            background: "var(--surface, #1e1e2e)",
            color: editing.style?.textColor ?? editing.style?.stroke ?? settings.color,
            border: "1px solid var(--border, #444)",
            borderRadius: 3,
            padding: "1px 4px",
            outline: "none",
            pointerEvents: "auto",
            boxSizing: "border-box",
          }}
        />
      )}
      {toolbarShape && (
        <ShapeToolbar
          shape={toolbarShape}
          shapes={current}
          onChangeShapes={report}
          settings={settings}
          styleTemplates={props.styleTemplates}
          favoriteDrawingTools={props.favoriteDrawingTools}
          onFavoriteDrawingToolsChange={props.onFavoriteDrawingToolsChange}
          width={width}
          height={height}
          pushHistory={() => st.current.history.push(current())}
          clearSelection={() => {
            st.current.selection = [];
            bump();
          }}
          overlayContainer={rootRef.current?.closest<HTMLElement>("[data-pane-id]") ?? null}
        />
      )}
      {active && mapping && settings.showFavoritesPanel !== false && (
        <FavoriteToolsBar
          settings={settings}
          onDrawingSettingsChange={props.onDrawingSettingsChange}
          favoriteDrawingTools={props.favoriteDrawingTools}
          onFavoriteDrawingToolsChange={props.onFavoriteDrawingToolsChange}
          width={width}
          height={height}
        />
      )}
    </div>
  );
}

/** Whether the toolbar of the shape has an anchor: a point list needs one point at least. */
const hasAnchor = (s: DrawingShape) => (shapeForm(s) === "points" ? (s.points?.length ?? 0) > 0 : true);

/** The input box of the inline text editor, at the shape's point (a callout's label end). */
export function editorBox(shape: DrawingShape, m: Mapping, buffer: string) {
  const at = shape.type === "callout" ? shape.p2 : shape.point;
  if (!at) return null;
  const size = textSizeOf(shape.style);
  return {
    left: m.x(at.x),
    top: m.y(at.y) - size - 4,
    height: size + 12,
    width: Math.max(120, Math.min(400, [...buffer].length * size * 0.65 + 30)),
    size,
  };
}

/** The preview of the shape being placed, or null. */
function buildDraft(s: LayerState, tool: string, settings: DrawingSettings, last?: Record<string, DrawingStyle>): DrawingShape | null {
  const cls = placingClass(tool);
  const style = () => styleForTool(tool, settings, last);
  if ((cls === "path" || cls === "fixedPath" || cls === "freehand" || cls === "threeClick") && s.placing.length >= 2)
    return { id: DRAFT_ID, type: tool, points: s.placing, style: style() };
  if (cls === "wyckoff" && s.placing.length >= 2) {
    const end = s.placing[2] ?? s.placing[1];
    return buildWyckoffShape(tool, s.placing[0], s.placing[1], end, style(), DRAFT_ID);
  }
  if (cls === "twoClick" && s.twoStart) return { id: DRAFT_ID, type: tool, p1: s.twoStart, p2: s.twoCurrent ?? s.twoStart, style: style() };
  return null;
}

export { labelOf, shapeForm, typeOfTool };

/** The layer; memoised, so it repaints only when its props or its own state change. */
export const DrawingLayer = memo(Layer);
export default DrawingLayer;
