// Synthesised alert sounds: each name is a short list of oscillator tones with a
// fast linear attack and an exponential decay. No sound files exist.

export type Wave = "sine" | "triangle" | "square" | "sawtooth";

export interface Tone {
  wave: Wave;
  freq: number;
  start: number;
  duration: number;
  peak: number;
  glideTo?: number;
}

const tone = (wave: Wave, freq: number, start: number, duration: number, peak: number, glideTo?: number): Tone =>
  glideTo === undefined ? { wave, freq, start, duration, peak } : { wave, freq, start, duration, peak, glideTo };

const series = (wave: Wave, freqs: number[], step: number, duration: number, peak: number): Tone[] =>
  freqs.map((f, n) => tone(wave, f, n * step, duration, peak));

export const ALERT_SOUNDS: Readonly<Record<string, readonly Tone[]>> = {
  default: [tone("sine", 880, 0, 0.5, 0.28), tone("sine", 1100, 0.12, 0.45, 0.22), tone("sine", 880, 0.35, 0.4, 0.18)],
  bell: [tone("triangle", 1047, 0, 0.8, 0.3), tone("sine", 2094, 0, 0.6, 0.12), tone("triangle", 1047, 0.25, 0.6, 0.15)],
  chime: series("sine", [1319, 1568, 1760, 2093], 0.12, 0.5, 0.22),
  digital: series("square", [880, 1100, 880, 1100], 0.15, 0.12, 0.18),
  soft: [tone("sine", 660, 0, 1.2, 0.2), tone("sine", 880, 0.15, 1.0, 0.15), tone("sine", 1100, 0.3, 0.8, 0.1)],
  tick: [tone("square", 1800, 0, 0.06, 0.25), tone("square", 1800, 0.12, 0.06, 0.25), tone("square", 2400, 0.24, 0.08, 0.3)],
  rise: [tone("sine", 523, 0, 0.3, 0.25), tone("sine", 659, 0.15, 0.3, 0.25), tone("sine", 784, 0.3, 0.3, 0.25), tone("sine", 1047, 0.45, 0.5, 0.3)],
  alert: [
    tone("sawtooth", 880, 0, 0.3, 0.2),
    tone("sawtooth", 1100, 0.15, 0.3, 0.2),
    tone("sawtooth", 880, 0.35, 0.3, 0.2),
    tone("sawtooth", 1100, 0.5, 0.4, 0.25),
  ],
  alarm: [0, 1, 2, 3].flatMap((k) => [tone("sawtooth", 880, k * 0.35, 0.15, 0.3), tone("sawtooth", 660, k * 0.35 + 0.17, 0.15, 0.3)]),
  arpeggio: series("triangle", [523, 659, 784, 1047, 1319, 1568, 1047, 784], 0.09, 0.35, 0.22),
  sonar: [tone("sine", 1200, 0, 1.0, 0.3, 600), tone("sine", 1200, 0.8, 1.0, 0.2, 600)],
  trumpet: [
    tone("sawtooth", 523, 0, 0.25, 0.2),
    tone("sawtooth", 659, 0.18, 0.25, 0.2),
    tone("sawtooth", 784, 0.36, 0.25, 0.2),
    tone("sawtooth", 1047, 0.5, 0.6, 0.3),
    tone("sine", 1047, 0.5, 0.6, 0.12),
  ],
};

export const ALERT_SOUND_NAMES = Object.keys(ALERT_SOUNDS);

const FLOOR = 0.0001;
const ATTACK_S = 0.015;
const TAIL_S = 0.05;

export function soundTones(name?: string): readonly Tone[] {
  return name && Object.prototype.hasOwnProperty.call(ALERT_SOUNDS, name) ? ALERT_SOUNDS[name] : ALERT_SOUNDS.default;
}

type AudioContextCtor = new () => AudioContext;

function audioContextClass(): AudioContextCtor | undefined {
  const g = globalThis as unknown as { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
  return g.AudioContext ?? g.webkitAudioContext;
}

/** Starts the named sound ("default" for an unknown or empty name) and returns at once. */
export function playAlertSound(name: string = "default"): void {
  try {
    const Ctor = audioContextClass();
    if (!Ctor) return;
    const ctx = new Ctor();
    const t0 = ctx.currentTime;
    let last = 0;
    for (const tn of soundTones(name)) {
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      const at = t0 + tn.start;
      const end = at + tn.duration;
      osc.type = tn.wave;
      osc.frequency.setValueAtTime(tn.freq, at);
      if (tn.glideTo !== undefined) osc.frequency.exponentialRampToValueAtTime(tn.glideTo, end);
      gain.gain.setValueAtTime(FLOOR, at);
      gain.gain.linearRampToValueAtTime(tn.peak, at + ATTACK_S);
      gain.gain.exponentialRampToValueAtTime(FLOOR, end);
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.start(at);
      osc.stop(end + TAIL_S);
      last = Math.max(last, tn.start + tn.duration + TAIL_S);
    }
    // Release the output once the last tone has played out.
    if (typeof ctx.close === "function") {
      setTimeout(() => {
        ctx.close().catch(() => undefined);
      }, Math.ceil(last * 1000) + 100);
    }
  } catch {
    // no sound: the caller goes on
  }
}

/** The listen buttons of the alert forms play the same table, whatever the master switch says. */
export const previewAlertSound = (name: string): void => playAlertSound(name);

export interface SoundOption {
  value: string;
  label: string;
}

const fixedLabel = (name: string): SoundOption => ({ value: name, label: name.charAt(0).toUpperCase() + name.slice(1) });

/** The price, cluster, indicator-rule and order-book filter forms: all twelve, fixed English labels. */
export const ALERT_SOUND_OPTIONS: readonly SoundOption[] = ALERT_SOUND_NAMES.map(fixedLabel);

/** The iceberg alert sound: eight names, "sonar" first, fixed English labels. */
export const ICEBERG_SOUND_OPTIONS: readonly SoundOption[] = ["sonar", "default", "bell", "chime", "digital", "soft", "alert", "alarm"].map(
  fixedLabel,
);

/** The drawing line alert sound: six names with translated labels. */
export function drawingSoundOptions(t: (key: string) => string): SoundOption[] {
  return ["default", "bell", "chime", "digital", "soft", "tick"].map((name) => ({
    value: name,
    label: t(`drawLayer.sound${name.charAt(0).toUpperCase()}${name.slice(1)}`),
  }));
}
