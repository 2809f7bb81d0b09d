// The alert sound names offered by the rule dialog and the short preview tones its
// listen button plays. Previews share one audio context, resumed on use, so that
// any number of them never exhausts the browser's supply of contexts.

export interface PreviewTone {
  wave: OscillatorType;
  freq: number;
  start: number;
  duration: number;
  peak: number;
}

export const alertSoundOptions: readonly { value: string; label: string }[] = [
  "default", "bell", "chime", "digital", "soft", "tick", "rise", "alert", "alarm", "arpeggio", "sonar", "trumpet",
].map((value) => ({ value, label: value.charAt(0).toUpperCase() + value.slice(1) }));

const t = (wave: OscillatorType, freq: number, start: number, duration: number, peak: number): PreviewTone => ({ wave, freq, start, duration, peak });

export const PREVIEW_TONES: Readonly<Record<string, readonly PreviewTone[]>> = {
  default: [t("sine", 880, 0, 0.15, 0.3)],
  bell: [t("sine", 1200, 0, 0.3, 0.25), t("sine", 1800, 0.05, 0.2, 0.15)],
  chime: [t("sine", 523, 0, 0.2, 0.2), t("sine", 659, 0.1, 0.2, 0.2), t("sine", 784, 0.2, 0.3, 0.2)],
  digital: [t("square", 1000, 0, 0.08, 0.15), t("square", 1500, 0.1, 0.08, 0.15)],
  soft: [t("sine", 440, 0, 0.4, 0.15)],
  tick: [t("triangle", 2000, 0, 0.05, 0.3)],
  rise: [t("sine", 400, 0, 0.15, 0.2), t("sine", 600, 0.12, 0.15, 0.2), t("sine", 800, 0.24, 0.2, 0.25)],
  alert: [t("sawtooth", 800, 0, 0.12, 0.15), t("sawtooth", 800, 0.15, 0.12, 0.15)],
  alarm: [t("square", 600, 0, 0.15, 0.2), t("square", 800, 0.15, 0.15, 0.2), t("square", 600, 0.3, 0.15, 0.2)],
  arpeggio: [523, 659, 784, 1047].map((f, i) => t("sine", f, i * 0.08, 0.2, 0.2)),
  sonar: [t("sine", 1200, 0, 0.5, 0.2)],
  trumpet: [t("sawtooth", 523, 0, 0.3, 0.15), t("sawtooth", 659, 0.15, 0.3, 0.12)],
};

type Ctor = new () => AudioContext;
let shared: AudioContext | null = null;

function context(): AudioContext | null {
  if (shared && shared.state !== "closed") return shared;
  const g = globalThis as unknown as { AudioContext?: Ctor; webkitAudioContext?: Ctor };
  const C = g.AudioContext ?? g.webkitAudioContext;
  shared = C ? new C() : null;
  return shared;
}

/** Plays the preview tones of `name` ("default" for an unknown name); silent without audio. */
export function previewAlertSound(name: string): void {
  try {
    const ctx = context();
    if (!ctx) return;
    if (ctx.state === "suspended") void ctx.resume?.().catch(() => undefined);
    const t0 = ctx.currentTime;
    const tones = Object.prototype.hasOwnProperty.call(PREVIEW_TONES, name) ? PREVIEW_TONES[name] : PREVIEW_TONES.default;
    for (const tone of tones) {
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      const at = t0 + tone.start;
      osc.type = tone.wave;
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.frequency.setValueAtTime(tone.freq, at);
      gain.gain.setValueAtTime(tone.peak, at);
      gain.gain.exponentialRampToValueAtTime(0.001, at + tone.duration);
      osc.start(at);
      osc.stop(at + tone.duration);
    }
  } catch {
    // a silent preview; the dialog goes on working
  }
}

/** Test hook: forgets the shared context. */
export function resetPreviewContext(): void {
  shared = null;
}
