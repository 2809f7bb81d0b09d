import { describe, expect, it } from "vitest";
import { DrawKind, DrawList, DrawOp, OpBatches, renderDrawList } from "./drawList";

/** Records each filled rectangle with the fill colour and global alpha it was filled with. */
function recorder(globalAlpha = 1) {
  const out = {
    fills: [] as [string, number][],
    fillStyle: "",
    globalAlpha,
    fillRect: () => out.fills.push([out.fillStyle, out.globalAlpha]),
    drawImage: () => out.fills.push(["image", out.globalAlpha]),
  };
  return out;
}

const rect = (op: DrawOp) => {
  op.push4(0, 0, 1, 1);
  return op;
};

/** A list of a plain batch, two translucent palette batches, an opaque palette batch and a stamp. */
function list(): DrawList {
  const batches = new OpBatches(DrawKind.FillRects);
  batches.begin();
  const l = new DrawList();
  l.push(rect(new DrawOp(DrawKind.FillRects, "#123456")));
  rect(batches.getArgb(0x4022c55e));
  rect(batches.getArgb(0x8022c55e));
  rect(batches.getArgb(0xff22c55e));
  batches.appendTo(l);
  const stamp = new DrawOp(DrawKind.Sprites);
  stamp.image = {} as CanvasImageSource;
  stamp.push2(0, 0);
  l.push(stamp);
  return l;
}

describe("draw list renderer", () => {
  it.each([
    [
      "at full alpha, translucent batches fill their opaque colour under their alpha",
      1,
      [
        ["#123456", 1],
        ["rgb(34,197,94)", 0.251],
        ["rgb(34,197,94)", 0.502],
        ["rgba(34,197,94,1)", 1],
        ["image", 1],
      ],
    ],
    [
      "under a series opacity, every batch fills its colour text",
      0.5,
      [
        ["#123456", 0.5],
        ["rgba(34,197,94,0.251)", 0.5],
        ["rgba(34,197,94,0.502)", 0.5],
        ["rgba(34,197,94,1)", 0.5],
        ["image", 0.5],
      ],
    ],
  ])("%s", (_what, alpha, fills) => {
    const ctx = recorder(alpha);
    renderDrawList(ctx as unknown as CanvasRenderingContext2D, list());
    expect(ctx.fills).toEqual(fills);
    expect(ctx.globalAlpha).toBe(alpha);
  });

  it("keeps the colour text of a packed colour as the batch's style", () => {
    const batches = new OpBatches(DrawKind.FillRects);
    batches.begin();
    expect([batches.getArgb(0x4022c55e).style, batches.getArgb(0x4022c55e) === batches.getArgb(0x4022c55e)]).toEqual(["rgba(34,197,94,0.251)", true]);
  });
});
