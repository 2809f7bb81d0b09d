import { describe, expect, it, vi } from "vitest";
import { deliverImage, screenshotFileName, withCaptureStyles, type CaptureElement, type ImageSink } from "./screenshot";

class FakeStyle {
  values = new Map<string, [string, string]>();
  getPropertyValue = (n: string) => this.values.get(n)?.[0] ?? "";
  getPropertyPriority = (n: string) => this.values.get(n)?.[1] ?? "";
  setProperty = (n: string, v: string, p = "") => void this.values.set(n, [v, p]);
  removeProperty = (n: string) => {
    const v = this.getPropertyValue(n);
    this.values.delete(n);
    return v;
  };
}

interface FakeEl extends CaptureElement {
  style: FakeStyle;
  computed: Record<string, string>;
}

const el = (className = "", attrs: string[] = [], computed: Record<string, string> = {}): FakeEl => ({
  style: new FakeStyle(),
  className,
  computed,
  hasAttribute: (n) => attrs.includes(n),
  querySelectorAll: () => [],
});

function tree() {
  const floating = el("absolute z-[100] top-0");
  const marked = el("", ["data-screenshot-hide"]);
  const coloured = el("", [], { color: "oklch(0.7 0.1 200)", "border-left-color": "lab(50 0 0)", "background-color": "rgb(1, 2, 3)" });
  coloured.style.setProperty("color", "red", "important");
  const root = el("pane-body", [], { "background-color": "color(srgb 1 0 0)" });
  root.querySelectorAll = () => [floating, marked, coloured];
  return { root, floating, marked, coloured };
}
const computed = (e: CaptureElement) => ({ getPropertyValue: (n: string) => (e as FakeEl).computed[n] ?? "" });
const snapshot = (els: FakeEl[]) => els.map((e) => [...e.style.values.entries()]);

describe("capture styles", () => {
  it.each<[string, () => Promise<string>]>([
    ["a capture that succeeds", async () => "image"],
    ["a capture that fails", async () => Promise.reject(new Error("tainted canvas"))],
  ])("hides and recolours for %s, then puts every inline style back", async (_, outcome) => {
    const { root, floating, marked, coloured } = tree();
    const before = snapshot([root, floating, marked, coloured]);
    let during: unknown;
    const run = withCaptureStyles(root, computed, () => {
      during = snapshot([root, floating, marked, coloured]);
      return outcome();
    });
    await run.catch(() => {});
    expect(during).toEqual([
      [["background-color", ["transparent", "important"]]],
      [["visibility", ["hidden", "important"]]],
      [["visibility", ["hidden", "important"]]],
      [["color", ["transparent", "important"]], ["border-left-color", ["transparent", "important"]]],
    ]);
    expect(snapshot([root, floating, marked, coloured])).toEqual(before);
  });
});

describe("delivering the image", () => {
  const canvas = (blob: Blob | null) => ({ toBlob: (cb: (b: Blob | null) => void) => cb(blob) }) as unknown as HTMLCanvasElement;
  const png = new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" });

  it.each<[string, Blob | null, boolean, "clipboard" | "download"]>([
    ["clipboard accepts", png, true, "clipboard"],
    ["clipboard refuses", png, false, "download"],
    ["encoding yields nothing", null, true, "download"],
  ])("%s", async (_, blob, accepts, want) => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const sink: ImageSink = {
      copyPng: vi.fn(async () => {
        if (!accepts) throw new Error("denied");
      }),
      download: vi.fn(),
    };
    const when = new Date(Date.UTC(2026, 0, 5, 9, 30, 0, 123));
    expect(await deliverImage(canvas(blob), sink, when)).toBe(want);
    if (want === "download") expect(sink.download).toHaveBeenCalledWith(blob, expect.anything(), "screenshot-2026-01-05T09-30-00.png");
    else expect(log).toHaveBeenCalledWith("[Screenshot] Copied to clipboard");
    log.mockRestore();
  });

  it("names files by the time with the separators replaced", () => {
    expect(screenshotFileName(new Date(Date.UTC(2026, 10, 30, 23, 59, 59, 999)))).toBe("screenshot-2026-11-30T23-59-59.png");
  });
});
