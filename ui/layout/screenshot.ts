// The picture of a pane: its body is drawn into an image (chart canvases copied in)
// and put on the clipboard as PNG, else offered as a download. For the capture,
// floating layers and elements marked data-screenshot-hide are hidden, and colours
// written in colour functions the drawing library cannot read are made transparent;
// both are put back however the capture ends.

const COLOR_PROPS = [
  "color",
  "background-color",
  "border-color",
  "border-top-color",
  "border-right-color",
  "border-bottom-color",
  "border-left-color",
  "outline-color",
  "text-decoration-color",
  "caret-color",
  "column-rule-color",
  "fill",
  "stroke",
];
const UNREADABLE_COLOR = /\b(oklab|oklch|color|lch|lab)\(/;

interface StyleLike {
  getPropertyValue(name: string): string;
  getPropertyPriority(name: string): string;
  setProperty(name: string, value: string, priority?: string): void;
  removeProperty(name: string): string;
}

export interface CaptureElement {
  style: StyleLike;
  className?: unknown;
  hasAttribute(name: string): boolean;
  querySelectorAll(selector: string): ArrayLike<unknown>;
}

type Computed = (el: CaptureElement) => { getPropertyValue(name: string): string };

interface Saved {
  el: CaptureElement;
  prop: string;
  value: string;
  priority: string;
}

function isHiddenForCapture(el: CaptureElement): boolean {
  const cls = typeof el.className === "string" ? el.className : String((el.className as { baseVal?: string })?.baseVal ?? "");
  return /(^|\s)z-\[?100\]?(\s|$)/.test(cls) || el.hasAttribute("data-screenshot-hide");
}

function save(saved: Saved[], el: CaptureElement, prop: string) {
  saved.push({ el, prop, value: el.style.getPropertyValue(prop), priority: el.style.getPropertyPriority(prop) });
}

function restore(saved: Saved[]) {
  for (const s of saved.reverse()) {
    if (s.value === "") s.el.style.removeProperty(s.prop);
    else s.el.style.setProperty(s.prop, s.value, s.priority);
  }
}

/**
 * Runs `capture` with the target prepared for it and puts every inline style back
 * afterwards, also when the capture fails.
 */
export async function withCaptureStyles<T>(target: CaptureElement, computed: Computed, capture: () => Promise<T>): Promise<T> {
  const all = [target, ...(Array.from(target.querySelectorAll("*")) as CaptureElement[])];
  const hidden: Saved[] = [];
  const colors: Saved[] = [];
  try {
    for (const el of all.slice(1)) {
      if (!isHiddenForCapture(el)) continue;
      save(hidden, el, "visibility");
      el.style.setProperty("visibility", "hidden", "important");
    }
    for (const el of all) {
      const cs = computed(el);
      for (const prop of COLOR_PROPS) {
        if (!UNREADABLE_COLOR.test(cs.getPropertyValue(prop))) continue;
        save(colors, el, prop);
        el.style.setProperty(prop, "transparent", "important");
      }
    }
    return await capture();
  } finally {
    restore(colors);
    restore(hidden);
  }
}

/** "screenshot-2026-01-05T09-30-00.png" for that time. */
export function screenshotFileName(now = new Date()): string {
  return `screenshot-${now.toISOString().replace(/[:.]/g, "-").slice(0, 19)}.png`;
}

export interface ImageSink {
  /** Puts a PNG on the clipboard; rejects when refused. */
  copyPng(blob: Blob): Promise<void>;
  download(blob: Blob | null, canvas: HTMLCanvasElement, name: string): void;
}

/** Clipboard first, a download when encoding or the clipboard fails. */
export async function deliverImage(canvas: HTMLCanvasElement, sink: ImageSink, now = new Date()): Promise<"clipboard" | "download"> {
  const blob = await new Promise<Blob | null>((resolve) => {
    try {
      canvas.toBlob((b) => resolve(b), "image/png");
    } catch {
      resolve(null);
    }
  });
  if (blob && blob.size > 0) {
    try {
      await sink.copyPng(blob);
      console.log("[Screenshot] Copied to clipboard");
      return "clipboard";
    } catch {
      // refused: offered as a file below
    }
  }
  sink.download(blob, canvas, screenshotFileName(now));
  return "download";
}

const browserSink: ImageSink = {
  async copyPng(blob) {
    if (!navigator.clipboard?.write || typeof ClipboardItem === "undefined") throw new Error("no clipboard");
    await navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]);
  },
  download(blob, canvas, name) {
    const a = document.createElement("a");
    a.download = name;
    a.href = blob ? URL.createObjectURL(blob) : canvas.toDataURL("image/png");
    document.body.appendChild(a);
    a.click();
    a.remove();
    if (blob) setTimeout(() => URL.revokeObjectURL(a.href), 10_000);
  },
};

/** Captures a pane's body (else the pane) and delivers the picture; failures only log. */
export async function capturePaneScreenshot(pane: HTMLElement, sink: ImageSink = browserSink): Promise<void> {
  try {
    const target = (pane.querySelector("[data-pane-body]") as HTMLElement | null) ?? pane;
    const { default: html2canvas } = await import("html2canvas");
    const live = Array.from(target.querySelectorAll("canvas"));
    const canvas = await withCaptureStyles(target as unknown as CaptureElement, (el) => getComputedStyle(el as unknown as Element), () =>
      html2canvas(target, {
        useCORS: true,
        allowTaint: true,
        backgroundColor: null,
        scale: window.devicePixelRatio || 1,
        logging: false,
        onclone: (_doc, clonedTarget) => {
          const cloned = Array.from(clonedTarget.querySelectorAll("canvas"));
          cloned.forEach((c, i) => {
            const src = live[i];
            if (!src || src.width !== c.width || src.height !== c.height) return;
            try {
              c.getContext("2d")?.drawImage(src, 0, 0);
            } catch {
              // a canvas that cannot be copied stays as cloned
            }
          });
        },
      }),
    );
    await deliverImage(canvas, sink);
  } catch (e) {
    console.log("[Screenshot] Failed:", e);
  }
}
