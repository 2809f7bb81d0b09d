// The rule list the alert dialog works on: one rule per event type of the
// indicator's definition, in the definition's order.

import type { IndicatorAlertDef } from "../alertDefs";
import type { AlertRule } from "../alertConditions";

const isRule = (v: unknown): v is AlertRule => typeof v === "object" && v !== null && typeof (v as AlertRule).eventType === "string";

/** The first stored rule of each event type, else a new disabled one; other rules are dropped. */
export function initialRules(def: IndicatorAlertDef, rules: readonly unknown[] | undefined): AlertRule[] {
  const stored = (rules ?? []).filter(isRule);
  return def.eventTypes.map((ev) => {
    const r = stored.find((x) => x.eventType === ev.id);
    return r ? { ...r } : { enabled: false, eventType: ev.id, mode: "repeat", sound: def.defaultSound };
  });
}

/** The number of enabled rules in a record's `alertRules`. */
export function enabledRuleCount(rules: unknown): number {
  return Array.isArray(rules) ? rules.filter((r) => isRule(r) && r.enabled === true).length : 0;
}
