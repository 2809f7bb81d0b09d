// The layer's view of a chart kit surface: the live visible ranges of its first axes and a
// signal after every render and every change of either range.
import type { ChartSurface } from "../chartkit";
import type { DrawingSurface } from "./DrawingLayer";

export function kitDrawingSurface(surface: ChartSurface): DrawingSurface {
  return {
    liveRanges() {
      if (surface.isDeleted || surface.xAxes.size() === 0 || surface.yAxes.size() === 0) return null;
      const x = surface.xAxes.get(0).visibleRange;
      const y = surface.yAxes.get(0).visibleRange;
      return { x: { min: x.min, max: x.max }, y: { min: y.min, max: y.max } };
    },
    subscribe(cb) {
      if (surface.xAxes.size() === 0 || surface.yAxes.size() === 0) return () => {};
      const xa = surface.xAxes.get(0);
      const ya = surface.yAxes.get(0);
      const onRange = () => cb();
      surface.rendered.subscribe(cb);
      xa.visibleRangeChanged.subscribe(onRange);
      ya.visibleRangeChanged.subscribe(onRange);
      return () => {
        surface.rendered.unsubscribe(cb);
        xa.visibleRangeChanged.unsubscribe(onRange);
        ya.visibleRangeChanged.unsubscribe(onRange);
      };
    },
  };
}
