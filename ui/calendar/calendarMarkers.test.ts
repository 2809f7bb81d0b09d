import { describe, expect, it } from "vitest";
import type { EconomicEvent } from "./calendarEvents";
import { bucketPoints, cardAnchor, eventPoints, hitMarker, layoutMarkers, pixelScale, type MarkerSettings } from "./calendarMarkers";

const ev = (date: string, impact = "High", fields: Partial<EconomicEvent> = {}): EconomicEvent => ({
  title: `${impact} ${date}`,
  country: "USD",
  date,
  impact,
  forecast: "",
  previous: "",
  ...fields,
});
const SHOW_ALL = { showOnChart: true, minImpact: "Low", countries: [] };
const sec = (iso: string) => Date.parse(iso) / 1000;
const WIDE = { min: sec("2025-01-08T00:00:00Z"), max: sec("2025-01-09T00:00:00Z") };

describe("shown events", () => {
  const events = [
    ev("2025-01-08T14:30:00Z", "High", { country: "USD" }),
    ev("2025-01-08T12:00:00Z", "Holiday", { country: "JPY" }),
    ev("2025-01-08T10:00:00Z", "Medium", { country: "EUR" }),
    ev("not a date", "High"),
  ];
  it.each([
    ["markers switched off", { ...SHOW_ALL, showOnChart: false }, []],
    ["least impact High", { showOnChart: true, minImpact: "High" }, ["2025-01-08T14:30:00Z"]],
    ["least impact Medium leaves the holiday out", { showOnChart: true, minImpact: "Medium" }, ["2025-01-08T10:00:00Z", "2025-01-08T14:30:00Z"]],
    ["least impact Low, sorted by start", SHOW_ALL, ["2025-01-08T10:00:00Z", "2025-01-08T12:00:00Z", "2025-01-08T14:30:00Z"]],
    ["two countries", { ...SHOW_ALL, countries: ["EUR", "JPY"] }, ["2025-01-08T10:00:00Z", "2025-01-08T12:00:00Z"]],
    ["a record holding only the key reads with the defaults", { jblankedApiKey: "k" }, ["2025-01-08T14:30:00Z"]],
  ])("%s", (_, settings, dates) => {
    expect(eventPoints(events, settings as MarkerSettings).map((p) => p.event.date)).toEqual(dates);
  });

  it("keeps fractions of a second", () => {
    expect(eventPoints([ev("2025-01-08T14:30:00.250Z")], SHOW_ALL)[0].t).toBe(sec("2025-01-08T14:30:00Z") + 0.25);
  });
});

describe("buckets", () => {
  it.each([
    ["14:32:29", "2025-01-08T14:30:00Z"],
    ["14:32:30", "2025-01-08T14:35:00Z"],
    ["14:27:30", "2025-01-08T14:30:00Z"],
    ["14:27:29", "2025-01-08T14:25:00Z"],
  ])("an event at %s falls into the bucket of %s", (time, bucket) => {
    const [b] = bucketPoints(eventPoints([ev(`2025-01-08T${time}Z`)], SHOW_ALL), WIDE);
    expect(b.t).toBe(sec(bucket));
  });

  it("three High and one Medium event of one bucket make one red marker of four, the card's list in time order", () => {
    const events = [ev("2025-01-08T14:32:00Z", "Medium"), ev("2025-01-08T14:30:00Z"), ev("2025-01-08T14:30:00Z", "High", { title: "b" }), ev("2025-01-08T14:30:00Z", "High", { title: "c" })];
    const buckets = bucketPoints(eventPoints(events, SHOW_ALL), WIDE);
    expect(buckets).toHaveLength(1);
    const [m] = layoutMarkers(buckets, () => 100, 800, 400);
    expect(m).toMatchObject({ x: 100, y: 386, colour: "#ef4444" });
    expect(m.events.map((e) => e.impact)).toEqual(["High", "High", "High", "Medium"]);
  });

  it.each([
    ["a Holiday-only bucket", ["Holiday"], "#94a3b8"],
    ["Low before Holiday: the first of equals counts", ["Low", "Holiday"], "#6b7280"],
    ["Medium above Low", ["Low", "Medium"], "#f59e0b"],
  ])("colour of %s", (_, impacts, colour) => {
    const events = impacts.map((impact, i) => ev(`2025-01-08T14:30:0${i}Z`, impact));
    const [m] = layoutMarkers(bucketPoints(eventPoints(events, SHOW_ALL), WIDE), () => 50, 800, 400);
    expect(m.colour).toBe(colour);
  });

  it("takes points up to 300 s outside the visible range, and draws those within 20 px of the plot", () => {
    const range = { min: sec("2025-01-08T14:00:00Z"), max: sec("2025-01-08T15:00:00Z") };
    const points = eventPoints(["13:54:59", "13:55:00", "15:04:00", "15:05:01"].map((t) => ev(`2025-01-08T${t}Z`)), SHOW_ALL);
    const buckets = bucketPoints(points, range);
    expect(buckets.map((b) => b.t)).toEqual([sec("2025-01-08T13:55:00Z"), sec("2025-01-08T15:05:00Z")]);
    // 600 px for the hour: 13:55 lies 50 px left of the plot, 15:05 50 px right of it
    const toX = (t: number) => ((t - range.min) / 3600) * 600;
    expect(layoutMarkers(buckets, toX, 600, 300)).toEqual([]);
    // a bucket's own pixel decides: up to 20 px beyond either edge is drawn, a pixel that is no number is not
    const at = (xs: number[]) => (t: number) => xs[buckets.findIndex((b) => b.t === t)];
    expect(layoutMarkers(buckets, at([-20, 620]), 600, 300).map((m) => m.x)).toEqual([-20, 620]);
    expect(layoutMarkers(buckets, at([-20.5, Number.NaN]), 600, 300)).toEqual([]);
  });
});

describe("clicks and canvas", () => {
  const marker = { x: 200, y: 386 };
  it.each([
    ["15 px right, 10 px above", 215, 376, true],
    ["17 px to the side", 217, 386, false],
    ["17 px below", 200, 403, true],
    ["18 px above", 200, 368, false],
  ])("a click %s", (_, x, y, hit) => {
    expect(hitMarker([marker], x, y) !== undefined).toBe(hit);
  });

  it("the first of overlapping markers takes the click", () => {
    const a = { x: 100, y: 50 };
    const b = { x: 110, y: 50 };
    expect(hitMarker([a, b], 106, 50)).toBe(a);
  });

  it.each([
    [1, 1],
    [1.5, 1],
    [1.75, 2],
    [2, 2],
    [2.5, 2.5],
    [3, 2.5],
    [0, 1],
  ])("device pixel ratio %s draws at scale %s", (ratio, scale) => {
    expect(pixelScale(ratio)).toBe(scale);
  });

  it("places the card above its marker, kept 280 px from the plot's right edge", () => {
    const plot = { left: 10, top: 5, width: 800 };
    expect(cardAnchor({ x: 100, y: 386 }, plot)).toEqual({ x: 110, y: 351 });
    expect(cardAnchor({ x: 700, y: 386 }, plot)).toEqual({ x: 530, y: 351 });
  });
});
