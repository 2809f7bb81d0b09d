// Number texts of the alert messages: the price formatter the root lends the hub and
// the two quantity shorthands of the order-book, iceberg and cluster alerts.

/** "-" for anything not a finite number; en-US grouping with at most two decimals from 1000 on; else two decimals. */
export function formatAlertPrice(value: unknown): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "-";
  if (Math.abs(value) >= 1000) return value.toLocaleString("en-US", { maximumFractionDigits: 2 });
  return value.toFixed(2);
}

function shorthand(q: number, small: (q: number) => string): string {
  if (q >= 1_000_000) return `${(q / 1_000_000).toFixed(1)}M`;
  if (q >= 1000) return `${(q / 1000).toFixed(1)}K`;
  return small(q);
}

/** Order-book and iceberg quantities: 1.3M, 12.5K, 3.2, 0.125. */
export function formatQuantity(q: number): string {
  return shorthand(q, (v) => (v >= 1 ? v.toFixed(1) : v.toFixed(3)));
}

/** Cluster values: as the quantities, but whole numbers below 1000 and two decimals below 1. */
export function formatClusterValue(v: number): string {
  return shorthand(v, (x) => (x >= 1 ? x.toFixed(0) : x.toFixed(2)));
}
