// The start-up screen's rules apart from its view: the preselected workspace, the
// switches and form a workspace brings, what the start button needs, the step
// list with its progress, and the symbol preload list.

import { LAST_SESSION_ID, type AppConfig } from "../../config/schema";
import { isObject } from "../../platform/values";
import type { Workspace } from "../../config/workspaces";
import { CONNECTOR_REGISTRY, type ConnectorConfig } from "../../connectors/descriptors";

export type StepStatus = "pending" | "active" | "done" | "error";
export interface StartupStep {
  label: string;
  status: StepStatus;
  error?: string;
}

export interface ConnectorForm {
  apiKey: string;
  endpoint: string;
  wsUrl: string;
}

export function preselectWorkspace(activeId: string | null, workspaces: Workspace[]): string {
  if (activeId) return activeId;
  return workspaces.some((w) => w.id === LAST_SESSION_ID) ? LAST_SESSION_ID : "";
}

export function formOf(config: ConnectorConfig | undefined): ConnectorForm {
  return { apiKey: config?.apiKey ?? "", endpoint: config?.endpoint ?? "", wsUrl: config?.wsUrl ?? "" };
}

/** The connectors list a stored workspace brings, or null when its text cannot be read or has none. */
export function workspaceConnectors(w: Workspace | undefined): ConnectorConfig[] | null {
  if (!w) return null;
  try {
    const v = JSON.parse(w.config);
    return isObject(v) && Array.isArray(v.connectors) ? (v.connectors as ConnectorConfig[]) : null;
  } catch {
    return null;
  }
}

export function applyWorkspaceChoice(
  list: ConnectorConfig[],
  forms: Record<string, ConnectorForm>,
): { switches: Record<string, boolean>; forms: Record<string, ConnectorForm> } {
  const switches: Record<string, boolean> = {};
  const next: Record<string, ConnectorForm> = {};
  for (const d of CONNECTOR_REGISTRY) {
    const c = list.find((x) => x && x.id === d.id);
    switches[d.id] = c?.enabled === true;
    const cur = forms[d.id] ?? formOf(undefined);
    next[d.id] = { apiKey: c?.apiKey ?? cur.apiKey, endpoint: c?.endpoint ?? cur.endpoint, wsUrl: c?.wsUrl ?? cur.wsUrl };
  }
  return { switches, forms: next };
}

export function missingKey(id: string, config: ConnectorConfig | undefined, form: ConnectorForm | undefined): boolean {
  const d = CONNECTOR_REGISTRY.find((x) => x.id === id);
  if (!d || d.authType === "none") return false;
  return !(config?.apiKey ?? "").trim() && !(form?.apiKey ?? "").trim();
}

export function missingEndpoint(id: string, config: ConnectorConfig | undefined, form: ConnectorForm | undefined): boolean {
  if (id !== "streaming") return false;
  return !(config?.endpoint ?? "").trim() && !(form?.endpoint ?? "").trim();
}

/** Why the start button is disabled, judged on the trimmed form texts; null when it is enabled. */
export function startBlocker(switches: Record<string, boolean>, forms: Record<string, ConnectorForm>): "noConnectors" | "fillSettings" | null {
  const on = CONNECTOR_REGISTRY.filter((d) => switches[d.id]);
  if (on.length === 0) return "noConnectors";
  for (const d of on) {
    const f = forms[d.id];
    if (d.authType !== "none" && !(f?.apiKey ?? "").trim()) return "fillSettings";
    if (d.id === "streaming" && !(f?.endpoint ?? "").trim()) return "fillSettings";
  }
  return null;
}

export function buildSteps(labels: string[], t: (key: string) => string): StartupStep[] {
  const steps: StartupStep[] = [];
  for (const l of labels) {
    steps.push({ label: `${t("startup.connecting")} ${l}…`, status: "pending" });
    steps.push({ label: `${t("startup.loadingSymbols")} (${l})…`, status: "pending" });
  }
  steps.push({ label: t("startup.ready"), status: "pending" });
  return steps;
}

export function progressAfter(index: number, status: StepStatus, total: number): number {
  return Math.min(1, (index + (status === "done" ? 1 : 0.5)) / total);
}

export interface PreloadItem {
  serverUrl: string;
  exchange: string;
  symbol: string;
  tf: string;
  days: number;
}

export const preloadKey = (p: { exchange: string; symbol: string }) => `${p.exchange}:${p.symbol}`;

export function preloadItems(config: AppConfig): PreloadItem[] {
  const connectors = config.connectors ?? [];
  const endpoint = connectors.find((c) => c && c.id === "streaming")?.endpoint;
  if (!endpoint) return [];
  const seen = new Set<string>();
  const items: PreloadItem[] = [];
  for (const tab of config.tabs) {
    if (tab.type !== "chart" || !tab.exchange || !tab.symbol) continue;
    const item = {
      serverUrl: endpoint,
      exchange: String(tab.exchange),
      symbol: tab.symbol,
      tf: tab.interval || "15m",
      days: typeof tab.historyDays === "number" ? tab.historyDays : 3,
    };
    const key = preloadKey(item);
    if (seen.has(key)) continue;
    seen.add(key);
    items.push(item);
  }
  return items;
}
