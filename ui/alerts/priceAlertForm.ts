// The price alerts panel's rules as plain functions: the form state and its choices,
// the line style helpers, the fields a submit builds, the form an edit loads, and the
// cluster alert form.

import type { PriceAlert } from "./priceAlerts";

/** The swatches of the alert line colour, in order. */
export const alertLineColors: readonly string[] = ["#22c55e", "#ef4444", "#3b82f6", "#eab308", "#f97316", "#a855f7", "#ec4899", "#06b6d4", "#94a3b8"];

export type AlertLineStyle = "solid" | "dash" | "dot" | "dashdot";

export function lineStyleToDash(style: string): number[] {
  if (style === "dash") return [6, 3];
  if (style === "dot") return [2, 3];
  if (style === "dashdot") return [6, 3, 2, 3];
  return [];
}

export function dashToLineStyle(dash: readonly number[] | undefined | null): AlertLineStyle {
  if (!Array.isArray(dash) || dash.length === 0) return "solid";
  if (dash.length === 2 && dash[0] >= 5) return "dash";
  if (dash.length === 2 && dash[0] <= 3) return "dot";
  return "dashdot";
}

export interface PriceAlertForm {
  condition: string;
  price: string;
  message: string;
  sound: string;
  mode: string;
  /** Milliseconds as text; "0" is none. */
  expiration: string;
  lineColor: string;
  lineWidth: string;
  lineStyle: AlertLineStyle;
}

export const initialAlertForm = (): PriceAlertForm => ({
  condition: "above",
  price: "",
  message: "",
  sound: "default",
  mode: "once",
  expiration: "0",
  lineColor: "#22c55e",
  lineWidth: "1.5",
  lineStyle: "dash",
});

export interface Choice {
  value: string;
  key: string;
}

export const CONDITION_CHOICES: readonly Choice[] = [
  { value: "above", key: "alerts.above" },
  { value: "below", key: "alerts.below" },
  { value: "crossing", key: "alerts.crossing" },
];
export const MODE_CHOICES: readonly Choice[] = [
  { value: "once", key: "alerts.once" },
  { value: "repeat", key: "alerts.repeat" },
  { value: "once_per_bar", key: "alerts.oncePerBar" },
];
export const EXPIRATION_CHOICES: readonly Choice[] = [
  { value: "0", key: "alerts.noExpiration" },
  { value: "3600000", key: "alerts.1h" },
  { value: "14400000", key: "alerts.4h" },
  { value: "86400000", key: "alerts.1d" },
  { value: "604800000", key: "alerts.1w" },
];
export const LINE_STYLE_CHOICES: readonly Choice[] = [
  { value: "solid", key: "alerts.solidLine" },
  { value: "dash", key: "alerts.dashLine" },
  { value: "dot", key: "alerts.dotLine" },
  { value: "dashdot", key: "alerts.dashDotLine" },
];

/** The fields of a create or an update; what a submit hands on. */
export type AlertFields = Omit<PriceAlert, "id" | "symbol" | "enabled" | "triggeredAt">;

/** The fields a submit of `form` builds at time `now`, or null when the price is not a number above 0. */
export function alertFieldsFromForm(form: PriceAlertForm, now: number): AlertFields | null {
  const price = Number(form.price);
  if (form.price.trim() === "" || !Number.isFinite(price) || price <= 0) return null;
  const width = Number(form.lineWidth);
  const expiry = Number(form.expiration);
  const message = form.message.trim();
  const fields: AlertFields = {
    condition: form.condition,
    price,
    sound: form.sound,
    mode: form.mode,
    lineColor: form.lineColor,
    lineWidth: width && Number.isFinite(width) ? width : 1.5,
    lineDash: lineStyleToDash(form.lineStyle),
  };
  if (message) fields.message = message;
  // an update writes the expiry as well: absent removes it
  fields.expiresAt = expiry > 0 ? now + expiry : undefined;
  return fields;
}

/** The form an edit of `a` starts from; the expiry is offered as none. */
export function formFromAlert(a: PriceAlert): PriceAlertForm {
  return {
    condition: a.condition,
    price: String(a.price),
    message: a.message ?? "",
    sound: a.sound || "default",
    mode: a.mode || "once",
    expiration: "0",
    lineColor: a.lineColor || (a.condition === "above" ? "#22c55e" : "#ef4444"),
    lineWidth: typeof a.lineWidth === "number" ? String(a.lineWidth) : "1.5",
    lineStyle: dashToLineStyle(a.lineDash),
  };
}

/** "Active": enabled and never fired; "Triggered": fired at least once. */
export type AlertFilter = "all" | "active" | "triggered";

/** The panel's list: the symbol's alerts, highest price first, through `filter`. */
export function listedAlerts(alerts: readonly PriceAlert[], symbol: string, filter: AlertFilter): PriceAlert[] {
  const own = alerts.filter((a) => a.symbol === symbol).sort((a, b) => b.price - a.price);
  if (filter === "active") return own.filter((a) => a.enabled && typeof a.triggeredAt !== "number");
  if (filter === "triggered") return own.filter((a) => typeof a.triggeredAt === "number");
  return own;
}

// ---- cluster alerts

export interface ClusterAlert {
  id: string;
  enabled: boolean;
  dataType: string;
  threshold: number;
  sound?: string;
  mode?: string;
  zone?: string;
}

export interface ClusterAlertForm {
  dataType: string;
  threshold: string;
  sound: string;
  mode: string;
  zone: string;
}

export const initialClusterForm = (): ClusterAlertForm => ({ dataType: "volume", threshold: "", sound: "default", mode: "once", zone: "all" });

/** Data types with a label key, or a fixed label for bid and ask. */
export const CLUSTER_DATA_CHOICES: ReadonlyArray<{ value: string; key?: string; label?: string }> = [
  { value: "volume", key: "alerts.volume" },
  { value: "trades", key: "alerts.tradesData" },
  { value: "bid", label: "Bid" },
  { value: "ask", label: "Ask" },
  { value: "delta+", key: "alerts.deltaPlus" },
  { value: "delta-", key: "alerts.deltaMinus" },
];
export const CLUSTER_ZONE_CHOICES: readonly Choice[] = [
  { value: "all", key: "alerts.everywhere" },
  { value: "body", key: "alerts.body" },
  { value: "wick", key: "alerts.wick" },
];
export const CLUSTER_MODE_CHOICES: readonly Choice[] = [
  { value: "once", key: "alerts.once" },
  { value: "repeat", key: "alerts.repeat" },
];

export type ClusterFields = Omit<ClusterAlert, "id" | "enabled">;

/** The fields of a cluster submit, or null when the threshold is not a number above 0. */
export function clusterFieldsFromForm(form: ClusterAlertForm): ClusterFields | null {
  const threshold = Number(form.threshold);
  if (form.threshold.trim() === "" || !Number.isFinite(threshold) || threshold <= 0) return null;
  return { dataType: form.dataType, threshold, sound: form.sound, mode: form.mode, zone: form.zone };
}

export const clusterFormFrom = (a: ClusterAlert): ClusterAlertForm => ({
  dataType: a.dataType,
  threshold: String(a.threshold),
  sound: a.sound || "default",
  mode: a.mode || "once",
  zone: a.zone || "all",
});
