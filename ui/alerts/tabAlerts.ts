// A tab's alert operations as new lists: create, update, toggle, remove and the price
// change of a dragged line for its price alerts; create, update and remove for its
// cluster alerts. The caller writes the list into the tab.

import type { ClusterAlert, ClusterFields } from "./priceAlertForm";
import type { PriceAlert } from "./priceAlerts";

/** "{prefix}-{ms}-{random hexadecimal digits}". */
export function alertId(prefix: "a" | "ca", now: number = Date.now(), random: number = Math.random()): string {
  const hex = random.toString(16).split(".")[1] || "0";
  return `${prefix}-${now}-${hex}`;
}

/** The tab's stored list, an empty one when it holds none. */
export const listOf = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export const tabAlertOps = {
  create: (alerts: readonly PriceAlert[], symbol: string, fields: Partial<PriceAlert>, now?: number, random?: number): PriceAlert[] => [
    ...alerts,
    { id: alertId("a", now, random), symbol, enabled: true, ...fields } as PriceAlert,
  ],
  update: (alerts: readonly PriceAlert[], id: string, fields: Partial<PriceAlert>): PriceAlert[] =>
    alerts.map((a) => (a.id === id ? { ...a, ...fields } : a)),
  toggle: (alerts: readonly PriceAlert[], id: string, enabled: boolean): PriceAlert[] => alerts.map((a) => (a.id === id ? { ...a, enabled } : a)),
  remove: (alerts: readonly PriceAlert[], id: string): PriceAlert[] => alerts.filter((a) => a.id !== id),
  changePrice: (alerts: readonly PriceAlert[], id: string, price: number): PriceAlert[] => alerts.map((a) => (a.id === id ? { ...a, price } : a)),
};

export const tabClusterAlertOps = {
  create: (alerts: readonly ClusterAlert[], fields: ClusterFields & { enabled?: boolean }, now?: number, random?: number): ClusterAlert[] => [
    ...alerts,
    { enabled: true, ...fields, id: alertId("ca", now, random) },
  ],
  update: (alerts: readonly ClusterAlert[], id: string, fields: Partial<ClusterAlert>): ClusterAlert[] =>
    alerts.map((a) => (a.id === id ? { ...a, ...fields } : a)),
  remove: (alerts: readonly ClusterAlert[], id: string): ClusterAlert[] => alerts.filter((a) => a.id !== id),
};
