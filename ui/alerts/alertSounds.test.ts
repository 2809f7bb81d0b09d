import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ALERT_SOUND_NAMES, ALERT_SOUND_OPTIONS, ICEBERG_SOUND_OPTIONS, drawingSoundOptions, playAlertSound } from "./alertSounds";
import { makeTranslate } from "../platform/i18n/translate";

type Call = [string, ...number[]];
interface FakeOsc {
  type: string;
  freq: Call[];
  gain: Call[];
  start?: number;
  stop?: number;
}

let oscillators: FakeOsc[] = [];
let contexts = 0;

class FakeAudioContext {
  currentTime = 10;
  destination = {};
  constructor() {
    contexts++;
  }
  createOscillator() {
    const o: FakeOsc = { type: "", freq: [], gain: [] };
    const param = (log: Call[]) => ({
      setValueAtTime: (v: number, t: number) => log.push(["set", v, t]),
      linearRampToValueAtTime: (v: number, t: number) => log.push(["lin", v, t]),
      exponentialRampToValueAtTime: (v: number, t: number) => log.push(["exp", v, t]),
    });
    oscillators.push(o);
    return {
      set type(v: string) {
        o.type = v;
      },
      frequency: param(o.freq),
      connect: (g: { attach: (o: FakeOsc) => void }) => g.attach(o),
      start: (t: number) => (o.start = t),
      stop: (t: number) => (o.stop = t),
    };
  }
  createGain() {
    const pending: Call[] = [];
    return {
      gain: {
        setValueAtTime: (v: number, t: number) => pending.push(["set", v, t]),
        linearRampToValueAtTime: (v: number, t: number) => pending.push(["lin", v, t]),
        exponentialRampToValueAtTime: (v: number, t: number) => pending.push(["exp", v, t]),
      },
      attach: (o: FakeOsc) => (o.gain = pending),
      connect: () => undefined,
    };
  }
  close() {
    return Promise.resolve();
  }
}

const g = globalThis as Record<string, unknown>;
beforeEach(() => {
  vi.useFakeTimers();
  oscillators = [];
  contexts = 0;
  g.AudioContext = FakeAudioContext;
});
afterEach(() => {
  delete g.AudioContext;
  vi.useRealTimers();
});

const round = (x: number) => Math.round(x * 1000) / 1000;
const summary = () => oscillators.map((o) => [o.type, o.freq[0][1], round(o.freq[0][2] - 10)]);

describe("playAlertSound", () => {
  // name -> [wave, start frequency, start offset] of every tone, in order
  it.each([
    ["default", [["sine", 880, 0], ["sine", 1100, 0.12], ["sine", 880, 0.35]]],
    ["bell", [["triangle", 1047, 0], ["sine", 2094, 0], ["triangle", 1047, 0.25]]],
    ["chime", [["sine", 1319, 0], ["sine", 1568, 0.12], ["sine", 1760, 0.24], ["sine", 2093, 0.36]]],
    ["digital", [["square", 880, 0], ["square", 1100, 0.15], ["square", 880, 0.3], ["square", 1100, 0.45]]],
    ["soft", [["sine", 660, 0], ["sine", 880, 0.15], ["sine", 1100, 0.3]]],
    ["tick", [["square", 1800, 0], ["square", 1800, 0.12], ["square", 2400, 0.24]]],
    ["rise", [["sine", 523, 0], ["sine", 659, 0.15], ["sine", 784, 0.3], ["sine", 1047, 0.45]]],
    ["alert", [["sawtooth", 880, 0], ["sawtooth", 1100, 0.15], ["sawtooth", 880, 0.35], ["sawtooth", 1100, 0.5]]],
    [
      "alarm",
      [
        ["sawtooth", 880, 0], ["sawtooth", 660, 0.17], ["sawtooth", 880, 0.35], ["sawtooth", 660, 0.52],
        ["sawtooth", 880, 0.7], ["sawtooth", 660, 0.87], ["sawtooth", 880, 1.05], ["sawtooth", 660, 1.22],
      ],
    ],
    [
      "arpeggio",
      [523, 659, 784, 1047, 1319, 1568, 1047, 784].map((f, n) => ["triangle", f, round(n * 0.09)]),
    ],
    ["sonar", [["sine", 1200, 0], ["sine", 1200, 0.8]]],
    ["trumpet", [["sawtooth", 523, 0], ["sawtooth", 659, 0.18], ["sawtooth", 784, 0.36], ["sawtooth", 1047, 0.5], ["sine", 1047, 0.5]]],
    ["no-such-sound", [["sine", 880, 0], ["sine", 1100, 0.12], ["sine", 880, 0.35]]],
    ["", [["sine", 880, 0], ["sine", 1100, 0.12], ["sine", 880, 0.35]]],
  ])("%s", (name, tones) => {
    playAlertSound(name);
    expect(summary()).toEqual(tones);
    expect(contexts).toBe(1);
  });

  it("the table holds the twelve names", () => {
    expect(ALERT_SOUND_NAMES).toEqual(["default", "bell", "chime", "digital", "soft", "tick", "rise", "alert", "alarm", "arpeggio", "sonar", "trumpet"]);
  });

  it("envelope: floor, linear attack in 15 ms, exponential decay to the end, stop 50 ms later", () => {
    playAlertSound("alarm");
    const last = oscillators[7];
    expect(last.gain.map(([k, v, t]) => [k, v, round(t - 10)])).toEqual([
      ["set", 0.0001, 1.22],
      ["lin", 0.3, 1.235],
      ["exp", 0.0001, 1.37],
    ]);
    expect(round(last.start! - 10)).toBe(1.22);
    expect(round(last.stop! - 10)).toBe(1.42);
  });

  it("sonar glides each tone from 1200 down to 600 Hz over one second", () => {
    playAlertSound("sonar");
    expect(oscillators.map((o) => o.freq.map(([k, v, t]) => [k, v, round(t - 10)]))).toEqual([
      [["set", 1200, 0], ["exp", 600, 1]],
      [["set", 1200, 0.8], ["exp", 600, 1.8]],
    ]);
  });

  it("without audio output, or when opening it fails, nothing happens", () => {
    delete g.AudioContext;
    expect(() => playAlertSound("bell")).not.toThrow();
    g.AudioContext = class {
      constructor() {
        throw new Error("no device");
      }
    };
    expect(() => playAlertSound("bell")).not.toThrow();
    expect(oscillators).toHaveLength(0);
  });
});

describe("sound choices of the forms", () => {
  const labels = (options: readonly { value: string; label: string }[]) => options.map((o) => `${o.value}=${o.label}`);

  it.each([
    [
      "the twelve sounds",
      ALERT_SOUND_OPTIONS,
      ["default=Default", "bell=Bell", "chime=Chime", "digital=Digital", "soft=Soft", "tick=Tick", "rise=Rise", "alert=Alert", "alarm=Alarm", "arpeggio=Arpeggio", "sonar=Sonar", "trumpet=Trumpet"],
    ],
    ["the iceberg sounds", ICEBERG_SOUND_OPTIONS, ["sonar=Sonar", "default=Default", "bell=Bell", "chime=Chime", "digital=Digital", "soft=Soft", "alert=Alert", "alarm=Alarm"]],
    ["the drawing sounds, translated", drawingSoundOptions(makeTranslate("en")), ["default=Default", "bell=Bell", "chime=Chime", "digital=Digital", "soft=Soft", "tick=Tick"]],
  ])("%s", (_name, options, expected) => {
    expect(labels(options)).toEqual(expected);
  });

  it("the drawing labels follow the language", () => {
    const ru = drawingSoundOptions(makeTranslate("ru")).map((o) => o.label);
    expect(ru).toEqual(["По умолчанию", "Колокольчик", "Перезвон", "Цифровой", "Мягкий", "Тик"]);
  });
});
