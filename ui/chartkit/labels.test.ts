import { describe, expect, it } from "vitest";
import { NumericLabelProvider, SmartDateLabelProvider, niceStep } from "./labels";

const HOUR = 3600;
const DAY = 86400;
const utc = (y: number, m: number, d: number, hh = 0, mm = 0, ss = 0) => Date.UTC(y, m, d, hh, mm, ss) / 1000;

function label(offset: number, step: number, v: number): string {
  const p = new SmartDateLabelProvider({ dateOffset: offset });
  p.tickStep = step;
  return p.formatLabel(v);
}

describe("SmartDateLabelProvider", () => {
  // [name, offset, step, value, expected]
  const cases: [string, number, number, number, string][] = [
    ["time of day in UTC", 0, HOUR, utc(2023, 10, 14, 22, 13), "22:13"],
    ["time of day three hours east", 3 * HOUR, HOUR, utc(2023, 10, 14, 22, 13), "01:13"],
    ["seconds for sub-minute steps", 0, 15, utc(2023, 10, 14, 22, 13, 45), "22:13:45"],
    ["local midnight shows the date (UTC)", 0, HOUR, utc(2024, 0, 15), "15 Jan"],
    ["local midnight shows the date (offset)", 3 * HOUR, HOUR, utc(2024, 0, 15) - 3 * HOUR, "15 Jan"],
    ["UTC midnight is not local midnight with an offset", 3 * HOUR, HOUR, utc(2024, 0, 15), "03:00"],
    ["new year shows the year", 0, HOUR, utc(2024, 0, 1), "2024"],
    ["day steps show day and month", 0, DAY, utc(2024, 2, 5), "5 Mar"],
    ["day steps show the month on its first day", 0, DAY, utc(2024, 2, 1), "Mar"],
    ["month steps show month names", 0, 30 * DAY, utc(2024, 4, 1), "May"],
    ["month steps show the year in January", 3 * HOUR, 30 * DAY, utc(2025, 0, 1) - 3 * HOUR, "2025"],
  ];
  it.each(cases)("%s", (_n, offset, step, v, expected) => {
    expect(label(offset, step, v)).toBe(expected);
  });

  it("places hourly ticks on whole local hours", () => {
    const p = new SmartDateLabelProvider({ dateOffset: 5.5 * HOUR });
    const t = p.getTicks(utc(2024, 0, 1, 0, 10), utc(2024, 0, 1, 10), 900);
    expect(p.tickStep).toBe(HOUR);
    for (const v of t.major) expect((v + 5.5 * HOUR) % HOUR).toBe(0);
    expect(t.major.length).toBeGreaterThan(5);
  });
  it("places month ticks on local month starts", () => {
    const p = new SmartDateLabelProvider({ dateOffset: 3 * HOUR });
    const t = p.getTicks(utc(2024, 0, 10), utc(2025, 0, 10), 600);
    expect(t.major.length).toBeGreaterThan(1);
    for (const v of t.major) expect(new Date((v + 3 * HOUR) * 1000).getUTCDate()).toBe(1);
  });
});

describe("NumericLabelProvider", () => {
  it("takes its decimals from the tick step unless a precision is set", () => {
    const p = new NumericLabelProvider();
    p.getTicks(0, 1, 600);
    expect(p.tickStep).toBe(0.1);
    expect(p.formatLabel(0.3)).toBe("0.3");
    p.getTicks(30000, 32000, 600);
    expect(p.formatLabel(31000)).toBe("31000");
    const q = new NumericLabelProvider({ labelPrecision: 4, labelPostfix: "%" });
    expect(q.formatLabel(0.01)).toBe("0.0100%");
  });
  it("lets callers replace the formatters", () => {
    const p = new NumericLabelProvider();
    p.formatLabel = (v) => `$${v}`;
    expect(p.labelFor(5)).toBe("$5");
    expect(p.formatCursorLabel(6)).toBe("$6");
  });
  it("chooses 1-2-5 steps", () => {
    expect(niceStep(100, 10)).toBe(10);
    expect(niceStep(100, 30)).toBe(5);
    expect(niceStep(0.07, 5)).toBeCloseTo(0.02);
  });
});
