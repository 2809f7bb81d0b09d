// Candles in the tab's candle style, drawn by the kit with the rest of the chart:
// the kit's candle series (one batch per colour, the forming candle on the live
// layer, so a live tick repaints only that layer) in the style's colours and body
// opacity, with each body's border and a soft glow stroked over the same
// rectangles. Corners are drawn square.

import {
  FastCandlestickRenderableSeries,
  RepaintLevel,
  type RenderPass,
  type RenderableSeriesOptions,
  type SeriesView,
  type TChartContext,
} from "../../../chartkit";
import { withAlpha } from "../helpers";

export interface CandleLook {
  up: string;
  down: string;
  upBorder: string;
  downBorder: string;
  upWick: string;
  downWick: string;
  cornerRadius: number;
  bodyOpacity: number;
  borderWidth: number;
  glowIntensity: number;
}

type Ops = SeriesView["staticList"]["ops"];

export class StyledCandleSeries extends FastCandlestickRenderableSeries {
  private _look!: CandleLook;
  constructor(context: TChartContext | undefined, look: CandleLook, options: RenderableSeriesOptions = {}) {
    super(context, options);
    this.look = look;
  }
  get look(): CandleLook {
    return this._look;
  }
  set look(l: CandleLook) {
    this._look = l;
    this.brushUp = withAlpha(l.up, l.bodyOpacity);
    this.brushDown = withAlpha(l.down, l.bodyOpacity);
    this.strokeUp = l.upWick;
    this.strokeDown = l.downWick;
    this.host?.invalidate(RepaintLevel.Full);
  }
  paintFull(pass: RenderPass, live: CanvasRenderingContext2D | null): void {
    super.paintFull(pass, null);
    const v = this.view;
    if (!v) return;
    this.outline(pass.ctx, v.staticList.ops);
    if (live) this.paintLiveList(live);
  }
  paintLiveList(ctx: CanvasRenderingContext2D): void {
    super.paintLiveList(ctx);
    const v = this.view;
    if (v) this.outline(ctx, v.liveList.ops);
  }
  paintLive(pass: RenderPass): void {
    super.paintLive(pass);
    const v = this.view;
    if (v) this.outline(pass.ctx, v.liveList.ops);
  }
  /** Glow and border of the bodies that the view put into these operations. */
  private outline(ctx: CanvasRenderingContext2D, ops: Ops): void {
    const L = this._look;
    for (const op of ops) {
      const up = op.style === this.brushUp;
      if (!up && op.style !== this.brushDown) continue;
      const b = op.buf;
      const wide = op.n >= 4 && b[2] >= 4;
      if (!wide) continue;
      const trace = () => {
        ctx.beginPath();
        for (let i = 0; i < op.n; i += 4) ctx.rect(b[i] + 0.5, b[i + 1] + 0.5, b[i + 2] - 1, b[i + 3] - 1);
      };
      if (L.glowIntensity > 0) {
        trace();
        ctx.globalAlpha = Math.min(1, L.glowIntensity) * 0.45;
        ctx.lineWidth = 2;
        ctx.strokeStyle = up ? L.up : L.down;
        ctx.stroke();
        ctx.globalAlpha = 1;
      }
      if (L.borderWidth > 0 && b[2] >= 3) {
        trace();
        ctx.lineWidth = L.borderWidth;
        ctx.strokeStyle = up ? L.upBorder : L.downBorder;
        ctx.stroke();
      }
    }
  }
}
