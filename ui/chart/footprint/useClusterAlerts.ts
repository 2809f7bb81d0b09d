// Runs the tab's cluster alert rules over the live cluster rows after every change
// of the rows, the cluster flag, the symbol or the bar list.

import { useEffect, useRef } from "react";
import type { ChartBar, ClusterRow } from "../chart/types";
import { ClusterAlertState, type ClusterAlertEvent, type ClusterAlertRule } from "./clusterAlerts";

function isRule(v: unknown): v is ClusterAlertRule {
  const r = v as ClusterAlertRule;
  return !!r && typeof r === "object" && typeof r.id === "string" && typeof r.threshold === "number";
}

export function useClusterAlerts(o: {
  rules: unknown[] | undefined;
  liveRows: readonly ClusterRow[];
  bars: ChartBar[];
  symbol: string;
  clusterOn: boolean;
  onAlert?: (e: ClusterAlertEvent) => void;
}): void {
  const state = useRef(new ClusterAlertState());
  const latest = useRef(o);
  latest.current = o;

  useEffect(() => {
    state.current.prune((o.rules ?? []).filter(isRule));
  }, [o.rules]);

  useEffect(() => {
    const q = latest.current;
    state.current.observe(q.symbol, q.bars);
    const emit = q.onAlert;
    if (!emit) return;
    state.current.evaluate((q.rules ?? []).filter(isRule), q.liveRows, q.bars, q.symbol, q.clusterOn, emit);
  }, [o.liveRows, o.clusterOn, o.symbol, o.bars]);
}
