import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { alertSoundOptions, previewAlertSound, resetPreviewContext } from "./alertSoundPreview";

type Log = [string, ...unknown[]][];
let made = 0;
let log: Log = [];

/** Records what a preview schedules: one line per oscillator with its wave, frequency and envelope. */
class RecordingContext {
  currentTime = 2;
  state = "suspended";
  destination = {};
  constructor() {
    made++;
  }
  resume() {
    this.state = "running";
    log.push(["resume"]);
    return Promise.resolve();
  }
  createOscillator() {
    const rec: Log[number] = ["osc"];
    log.push(rec);
    return {
      set type(v: string) {
        rec.push(v);
      },
      frequency: { setValueAtTime: (v: number, t: number) => rec.push(v, t) },
      connect: () => undefined,
      start: (t: number) => rec.push(["start", t]),
      stop: (t: number) => rec.push(["stop", t]),
    };
  }
  createGain() {
    return {
      gain: {
        setValueAtTime: (v: number, t: number) => log.push(["gain", v, t]),
        exponentialRampToValueAtTime: (v: number, t: number) => log.push(["ramp", v, +t.toFixed(3)]),
      },
      connect: () => undefined,
    };
  }
}

const g = globalThis as Record<string, unknown>;
beforeEach(() => {
  made = 0;
  log = [];
  resetPreviewContext();
  g.AudioContext = RecordingContext;
});
afterEach(() => {
  delete g.AudioContext;
});

describe("sound previews", () => {
  it("offers the twelve names with fixed labels", () => {
    expect(alertSoundOptions.map((o) => o.label)).toEqual(["Default", "Bell", "Chime", "Digital", "Soft", "Tick", "Rise", "Alert", "Alarm", "Arpeggio", "Sonar", "Trumpet"]);
  });

  it.each<[string, [string, number, number, number][]]>([
    ["sonar", [["sine", 1200, 0, 0.5]]],
    ["tick", [["triangle", 2000, 0, 0.05]]],
    ["bell", [["sine", 1200, 0, 0.3], ["sine", 1800, 0.05, 0.2]]],
    ["arpeggio", [["sine", 523, 0, 0.2], ["sine", 659, 0.08, 0.2], ["sine", 784, 0.16, 0.2], ["sine", 1047, 0.24, 0.2]]],
    ["no-such-sound", [["sine", 880, 0, 0.15]]],
  ])("%s plays its tones", (name, tones) => {
    previewAlertSound(name);
    const oscs = log.filter((l) => l[0] === "osc");
    expect(oscs.map((o) => [o[1], o[2], +((o[4] as [string, number])[1] - 2).toFixed(3), +((o[5] as [string, number])[1] - (o[4] as [string, number])[1]).toFixed(3)])).toEqual(tones);
    expect(log.filter((l) => l[0] === "ramp").every((l) => l[1] === 0.001)).toBe(true);
  });

  it("many previews share one context, resumed when suspended", () => {
    for (let i = 0; i < 50; i++) previewAlertSound("default");
    expect(made).toBe(1);
    expect(log.filter((l) => l[0] === "resume")).toHaveLength(1);
  });

  it("is silent without audio", () => {
    delete g.AudioContext;
    expect(() => previewAlertSound("bell")).not.toThrow();
    expect(log).toEqual([]);
  });
});
