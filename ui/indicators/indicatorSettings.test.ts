import { describe, expect, it } from "vitest";
import golden from "./fixtures/defaultSettings.json";
import {
  catalogueByCategory, cloudLayerPresets, defaultCloudLayer, indicatorCatalogue, indicatorCategories, INDICATOR_KEYS,
  newCloudLayer,
} from "./catalogue";
import { defaultIndicatorSettings, normalizeIndicatorSettings } from "./indicatorSettings";

type R = Record<string, unknown>;
const rec = (m: R, k: string) => m[k] as R;

/** Every nested record's keys, in order, so that a fixture comparison also checks field order. */
function keyPaths(v: unknown, path = ""): string[] {
  if (Array.isArray(v)) return v.flatMap((x, i) => keyPaths(x, `${path}[${i}]`));
  if (v && typeof v === "object") return Object.entries(v).flatMap(([k, x]) => [`${path}.${k}`, ...keyPaths(x, `${path}.${k}`)]);
  return [];
}

describe("default settings", () => {
  it("equal the golden table, keys and fields in order", () => {
    const d = defaultIndicatorSettings();
    expect(d).toEqual(golden);
    expect(keyPaths(d)).toEqual(keyPaths(golden));
    expect(Object.keys(d)).toEqual([...INDICATOR_KEYS]);
    expect(Object.values(d).every((r) => (r as R).enabled === false)).toBe(true);
  });

  it("are fresh copies down to nested lists", () => {
    const a = defaultIndicatorSettings();
    rec(a, "sma").period = 5;
    (rec(a, "clouds").layers as R[])[0].minimum = 1;
    (rec(a, "obDepthOverlay").bands as R[])[0].bidEnabled = false;
    (rec(a, "diamondAlerts").alertRules as R[]).pop();
    (rec(a, "obImbalance").depths as number[]).push(20);
    expect(defaultIndicatorSettings()).toEqual(golden);
    expect(defaultCloudLayer.minimum).toBe(500);
  });
});

describe("catalogue", () => {
  it("lists 48 entries in five categories of the stated sizes, keys all in the settings map", () => {
    expect(indicatorCatalogue).toHaveLength(48);
    expect(indicatorCategories.map((c) => [c.key, c.labelKey])).toEqual([
      ["classic", "ind.cat.classic"], ["orderflow", "ind.cat.orderflow"], ["metrics", "ind.cat.metrics"],
      ["smc", "ind.cat.smc"], ["profiles", "ind.cat.profiles"],
    ]);
    expect(catalogueByCategory().map((g) => g.entries.length)).toEqual([9, 14, 20, 3, 2]);
    for (const e of indicatorCatalogue) {
      expect(e.labelKey).toBe(`indLabel.${e.key}`);
      expect(INDICATOR_KEYS).toContain(e.key);
    }
    const off = INDICATOR_KEYS.filter((k) => !indicatorCatalogue.some((e) => e.key === k));
    expect(off).toEqual(["liquidationMap", "tpoProfile", "heatmap"]);
    expect([indicatorCatalogue[0].key, indicatorCatalogue[8].label, indicatorCatalogue[47].key]).toEqual(["sma", "Volume", "multipleHVN"]);
  });

  it.each([
    [1, 1], [2, 2], [4, 4],
  ])("a layer added to %i layers takes preset %i", (count, preset) => {
    const layer = newCloudLayer(count)!;
    const p = cloudLayerPresets[preset];
    expect([layer.objectBackColor, layer.objectBorderColor, layer.cloudLineColor]).toEqual([p.backColor, p.borderColor, p.lineColor]);
    expect({ ...layer, objectBackColor: 0, objectBorderColor: 0, cloudLineColor: 0 }).toEqual({ ...defaultCloudLayer, objectBackColor: 0, objectBorderColor: 0, cloudLineColor: 0 });
  });

  it("offers no sixth layer", () => {
    expect(newCloudLayer(5)).toBeUndefined();
    expect(cloudLayerPresets[2]).toEqual({ backColor: "#22c55e", borderColor: "#bbf7d0", lineColor: "#84cc16" });
  });
});

describe("normalizeIndicatorSettings", () => {
  const dflt = defaultIndicatorSettings();
  const layer = (over: R) => ({ ...defaultCloudLayer, ...over });
  // [name, stored map, key, expected record of that key]
  const cases: [string, unknown, string, R][] = [
    ["a stored enabled-only sma", { sma: { enabled: true } }, "sma", { ...rec(dflt, "sma"), enabled: true }],
    ["a look-only heatmap record is merged", { heatmap: { opacity: 0.7 } }, "heatmap", { enabled: false, opacity: 0.7, colorScheme: "viridis" }],
    ["a record with neither enabled nor opacity is ignored", { rsi: { period: 9 } }, "rsi", rec(dflt, "rsi")],
    ["stored null fields win", { rsi: { enabled: true, period: null } }, "rsi", { ...rec(dflt, "rsi"), enabled: true, period: null }],
    ["absorption threshold below 100 is raised", { absorptionAlpha: { enabled: true, minDeltaThreshold: 50 } }, "absorptionAlpha", { ...rec(dflt, "absorptionAlpha"), enabled: true, minDeltaThreshold: 100 }],
    ["absorption threshold 150 stays", { absorptionAlpha: { enabled: true, minDeltaThreshold: 150 } }, "absorptionAlpha", { ...rec(dflt, "absorptionAlpha"), enabled: true, minDeltaThreshold: 150 }],
    ["a non-numeric absorption threshold stays", { absorptionAlpha: { enabled: true, minDeltaThreshold: "x" } }, "absorptionAlpha", { ...rec(dflt, "absorptionAlpha"), enabled: true, minDeltaThreshold: "x" }],
    ["stacked-imbalance look-back null becomes 0", { stackedImbalance: { enabled: true, lookbackDays: null } }, "stackedImbalance", { ...rec(dflt, "stackedImbalance"), enabled: true, lookbackDays: 0 }],
    [
      "a flat clouds record becomes one layer",
      { clouds: { enabled: true, dataType: "delta", minimum: 2000 } },
      "clouds",
      { enabled: true, layers: [layer({ dataType: "delta", minimum: 2000 })] },
    ],
    ["a flat clouds record keeps a minimum of 0", { clouds: { enabled: true, minimum: 0 } }, "clouds", { enabled: true, layers: [layer({ minimum: 0 })] }],
    [
      "a flat clouds record without a minimum takes the layer default",
      { clouds: { enabled: false, dataType: "bid", alertRules: [{ enabled: true }] } },
      "clouds",
      { enabled: false, layers: [layer({ dataType: "bid" })], alertRules: [{ enabled: true }] },
    ],
    ["a layer list keeps a stored minimum of 0", { clouds: { enabled: true, layers: [{ minimum: 0 }] } }, "clouds", { enabled: true, layers: [layer({ minimum: 0 })] }],
    ["a non-list alertRules of diamonds becomes the default list", { diamondAlerts: { enabled: true, alertRules: "x" } }, "diamondAlerts", { ...rec(dflt, "diamondAlerts"), enabled: true }],
    ["a non-list alertRules of other keys is dropped", { rsi: { enabled: true, alertRules: { a: 1 } } }, "rsi", { ...rec(dflt, "rsi"), enabled: true }],
    ["valid alert rules stay", { rsi: { enabled: true, alertRules: [{ enabled: true, eventType: "overbought", mode: "once", sound: "bell" }] } }, "rsi", { ...rec(dflt, "rsi"), enabled: true, alertRules: [{ enabled: true, eventType: "overbought", mode: "once", sound: "bell" }] }],
    ["non-list depths become the default", { obImbalance: { enabled: true, depths: "1,2" } }, "obImbalance", { ...rec(dflt, "obImbalance"), enabled: true }],
    ["depths are made finite, positive, distinct and capped", { obImbalance: { enabled: true, depths: [5, "2", null, -1, 0, 1e9, NaN, 5, 1, 2.5, 10, 15, 20, 0.5, 3] } }, "obImbalance", { ...rec(dflt, "obImbalance"), enabled: true, depths: [5, 1, 2.5, 10, 15, 20, 0.5] }],
    ["valid depths stay", { obImbalance: { enabled: true, depths: [0.5, 20] } }, "obImbalance", { ...rec(dflt, "obImbalance"), enabled: true, depths: [0.5, 20] }],
    ["non-list bands become the default bands", { obDepthOverlay: { enabled: true, bands: {} } }, "obDepthOverlay", { ...rec(dflt, "obDepthOverlay"), enabled: true }],
  ];
  it.each(cases)("%s", (_n, stored, key, expected) => {
    const out = normalizeIndicatorSettings(stored);
    expect(Object.keys(out)).toEqual([...INDICATOR_KEYS]);
    expect(out[key]).toEqual(expected);
  });

  it.each([[undefined], [null], [7], ["text"], [[1, 2]], [{}]])("of %j gives the defaults", (stored) => {
    expect(normalizeIndicatorSettings(stored)).toEqual(golden);
  });

  it("cuts seven layers to five, each completed", () => {
    const layers = Array.from({ length: 7 }, (_, i) => ({ name: `l${i}`, minimum: i }));
    const out = rec(normalizeIndicatorSettings({ clouds: { enabled: true, layers } }), "clouds");
    expect(out.layers).toEqual(layers.slice(0, 5).map((l) => layer(l)));
  });

  it("turns a legacy vpsv record into the volume profile and drops unknown keys", () => {
    const out = normalizeIndicatorSettings({ vpsv: { enabled: true, bullishColor: "#00ff00" }, foo: { enabled: true } });
    const vp = rec(out, "volumeProfile");
    expect([vp.enabled, vp.pocLineColor, vp.pocLabelColor, vp.valueAreaPct, vp.hideProfile, vp.filter4Color]).toEqual([true, "#00ff00", "#00ff00", 68, false, "#8b5cf6"]);
    expect(Object.keys(vp)).toEqual(Object.keys(rec(golden, "volumeProfile")));
    expect(Object.keys(out)).toEqual([...INDICATOR_KEYS]);
  });

  it("keeps a stored volume profile over a legacy record", () => {
    const out = normalizeIndicatorSettings({ vpsv: { enabled: true }, volumeProfile: { enabled: false, valueAreaPct: 80 } });
    expect([rec(out, "volumeProfile").enabled, rec(out, "volumeProfile").valueAreaPct]).toEqual([false, 80]);
  });

  it("leaves a normalised map unchanged", () => {
    const once = normalizeIndicatorSettings({ sma: { enabled: true, period: 7 }, clouds: { enabled: true, layers: [{}, { minimum: 0 }] } });
    expect(normalizeIndicatorSettings(once)).toEqual(once);
  });
});
