import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { I18nProvider } from "../platform/i18n/I18nProvider";
import { PriceAlertsPanel } from "./PriceAlertsPanel";
import {
  alertFieldsFromForm,
  alertLineColors,
  clusterFieldsFromForm,
  dashToLineStyle,
  formFromAlert,
  initialAlertForm,
  initialClusterForm,
  lineStyleToDash,
  listedAlerts,
} from "./priceAlertForm";
import type { PriceAlert } from "./priceAlerts";
import { byClass, parseMarkup, textOf } from "./staticMarkup";
import { alertId, tabAlertOps, tabClusterAlertOps } from "./tabAlerts";

const NOW = Date.UTC(2026, 0, 10, 12, 0, 0);
const alert = (over: Partial<PriceAlert> = {}): PriceAlert => ({ id: "a1", symbol: "BTCUSDT", condition: "above", price: 100, enabled: true, ...over });

describe("line styles", () => {
  it.each([
    ["solid", []],
    ["dash", [6, 3]],
    ["dot", [2, 3]],
    ["dashdot", [6, 3, 2, 3]],
    ["wavy", []],
  ])("%s gives %j, and back", (style, dash) => {
    expect(lineStyleToDash(style)).toEqual(dash);
    if (style !== "wavy") expect(dashToLineStyle(dash)).toBe(style);
  });

  it.each([
    [undefined, "solid"],
    [[5, 1], "dash"],
    [[3, 9], "dot"],
    [[4, 4], "dashdot"],
    [[1, 2, 3], "dashdot"],
  ] as const)("the dash %j reads as %s", (dash, style) => {
    expect(dashToLineStyle(dash as number[] | undefined)).toBe(style);
  });

  it("nine swatches, green first", () => {
    expect(alertLineColors).toHaveLength(9);
    expect(alertLineColors[0]).toBe("#22c55e");
  });
});

describe("the form", () => {
  it.each(["", "abc", "0", "-5", "Infinity"])("the price %j creates nothing", (price) => {
    expect(alertFieldsFromForm({ ...initialAlertForm(), price }, NOW)).toBeNull();
  });

  it("a submit builds the fields: trimmed message, expiry from now, width fallback, dash of the style", () => {
    const form = { ...initialAlertForm(), price: "101.5", message: "  go  ", mode: "once_per_bar", expiration: "3600000", lineWidth: "0", lineStyle: "solid" as const };
    expect(alertFieldsFromForm(form, NOW)).toEqual({
      condition: "above",
      price: 101.5,
      message: "go",
      sound: "default",
      mode: "once_per_bar",
      expiresAt: NOW + 3_600_000,
      lineColor: "#22c55e",
      lineWidth: 1.5,
      lineDash: [],
    });
    const plain = alertFieldsFromForm({ ...initialAlertForm(), price: "7", message: "   " }, NOW);
    expect(plain && "message" in plain).toBe(false);
    expect(plain?.lineDash).toEqual([6, 3]);
  });

  it("an edit loads the alert with no expiry; saving it drops the expiry but keeps enabled and triggeredAt", () => {
    const stored = alert({ condition: "below", price: 95, expiresAt: NOW + 1000, triggeredAt: NOW - 5, enabled: false, lineDash: [2, 3] });
    const form = formFromAlert(stored);
    expect(form).toEqual({ ...initialAlertForm(), condition: "below", price: "95", lineColor: "#ef4444", lineStyle: "dot" });
    const [saved] = tabAlertOps.update([stored], "a1", alertFieldsFromForm(form, NOW)!);
    expect(JSON.parse(JSON.stringify(saved))).toMatchObject({ enabled: false, triggeredAt: NOW - 5, price: 95, lineDash: [2, 3] });
    expect("expiresAt" in JSON.parse(JSON.stringify(saved))).toBe(false);
    expect(formFromAlert(alert()).lineColor).toBe("#22c55e");
  });

  it("the list: the symbol's alerts, highest first, through the filters", () => {
    const all = [
      alert({ id: "low", price: 90 }),
      alert({ id: "eth", symbol: "ETHUSDT", price: 3000 }),
      alert({ id: "high", price: 110, triggeredAt: NOW }),
      alert({ id: "rearmed", price: 100, triggeredAt: NOW, enabled: true }),
      alert({ id: "off", price: 95, enabled: false }),
    ];
    const ids = (f: "all" | "active" | "triggered") => listedAlerts(all, "BTCUSDT", f).map((a) => a.id);
    expect(ids("all")).toEqual(["high", "rearmed", "off", "low"]);
    expect(ids("active")).toEqual(["low"]);
    expect(ids("triggered")).toEqual(["high", "rearmed"]);
  });

  it("the cluster form needs a threshold above 0", () => {
    expect(clusterFieldsFromForm({ ...initialClusterForm(), threshold: "0" })).toBeNull();
    expect(clusterFieldsFromForm({ ...initialClusterForm(), threshold: "x" })).toBeNull();
    expect(clusterFieldsFromForm({ ...initialClusterForm(), threshold: "250", zone: "wick" })).toEqual({ dataType: "volume", threshold: 250, sound: "default", mode: "once", zone: "wick" });
  });
});

describe("the tab's alert operations", () => {
  it("create, update, toggle, change price and remove give new lists", () => {
    const created = tabAlertOps.create([], "BTCUSDT", { condition: "crossing", price: 5 }, NOW, 0.5);
    expect(created).toEqual([{ id: `a-${NOW}-8`, symbol: "BTCUSDT", enabled: true, condition: "crossing", price: 5 }]);
    const list = [alert(), alert({ id: "a2", price: 200 })];
    expect(tabAlertOps.update(list, "a2", { message: "m" })[1]).toEqual({ ...list[1], message: "m" });
    expect(tabAlertOps.toggle(list, "a1", false).map((a) => a.enabled)).toEqual([false, true]);
    expect(tabAlertOps.changePrice(list, "a1", 99)[0].price).toBe(99);
    expect(tabAlertOps.remove(list, "a1").map((a) => a.id)).toEqual(["a2"]);
    expect(list.map((a) => a.price)).toEqual([100, 200]);
  });

  it("cluster alerts get a ca- id", () => {
    const [made] = tabClusterAlertOps.create([], { enabled: true, dataType: "bid", threshold: 10, sound: "bell", mode: "repeat", zone: "body" }, NOW, 0.25);
    expect(made).toEqual({ id: `ca-${NOW}-4`, enabled: true, dataType: "bid", threshold: 10, sound: "bell", mode: "repeat", zone: "body" });
    expect(tabClusterAlertOps.update([made], made.id, { enabled: false })[0].enabled).toBe(false);
    expect(tabClusterAlertOps.remove([made], made.id)).toEqual([]);
    expect(alertId("a", NOW, 0.75)).toBe(`a-${NOW}-c`);
  });
});

describe("the panel", () => {
  const render = (props: Partial<Parameters<typeof PriceAlertsPanel>[0]>) => {
    const html = renderToStaticMarkup(
      <I18nProvider lang="en">
        <PriceAlertsPanel open onClose={() => {}} symbol="BTCUSDT" alerts={[]} onCreate={() => {}} onUpdate={() => {}} onToggle={() => {}} onRemove={() => {}} {...props} />
      </I18nProvider>,
    );
    return parseMarkup(html);
  };

  it("lists the symbol's alerts with their state; the cluster section only with its callbacks", () => {
    const root = render({
      alerts: [alert({ id: "x", price: 64250.5, mode: "repeat", sound: "bell", triggeredAt: NOW }), alert({ id: "y", condition: "crossing", price: 63000 }), alert({ id: "z", symbol: "ETHUSDT" })],
      lastPrice: 64000,
    });
    expect(byClass(root, "price-alert-title").map(textOf)).toEqual([`Above ${(64250.5).toLocaleString()}`, `Crossing ${(63000).toLocaleString()}`]);
    expect(byClass(root, "price-alert-state").map(textOf)[1]).toBe("Waiting");
    expect(byClass(root, "price-alert-filter").map(textOf)).toEqual(["All (2)", "Active (1)", "Triggered (1)"]);
    expect(byClass(root, "price-alert-current")).toHaveLength(1);
    expect(byClass(root, "cluster-alert-form")).toHaveLength(0);
    expect(byClass(render({ onCreateClusterAlert: () => {} }), "cluster-alert-form")).toHaveLength(1);
  });

  it("renders nothing while closed", () => {
    const html = renderToStaticMarkup(
      <I18nProvider lang="en">
        <PriceAlertsPanel open={false} onClose={() => {}} symbol="BTCUSDT" alerts={[]} onCreate={() => {}} onUpdate={() => {}} onToggle={() => {}} onRemove={() => {}} />
      </I18nProvider>,
    );
    expect(html).toBe("");
  });
});
