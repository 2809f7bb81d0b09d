// The liquidation-maps tab's model: the four sites with their page paths, the
// on/off switching of the tab's chosen list and the grid the frames fill. The
// sites' origins are settings of the deployment, answered by the backend; the
// built-in defaults stand in where it gives none.

import { LIQUIDATION_SITES, type LiquidationSite, type TabConfig } from "../../config/schema";

export type MapSiteId = LiquidationSite;

export interface MapSite {
  id: MapSiteId;
  label: string;
  path: string;
  defaultOrigin: string;
}

/** The sites, in the order of their buttons. */
export const MAP_SITES: readonly MapSite[] = [
  { id: "kuvrel", label: "Kuvrel", path: "/", defaultOrigin: "https://kuvrel.com" },
  { id: "coinglass", label: "Coinglass", path: "/pro/futures/LiquidationHeatMap", defaultOrigin: "https://www.coinglass.com" },
  { id: "counterflow", label: "Bitcoin CounterFlow", path: "/liquidation-heatmap/", defaultOrigin: "https://www.bitcoincounterflow.com" },
  { id: "coinperps", label: "Coinperps", path: "/bitcoin-liquidation-heatmap", defaultOrigin: "https://www.coinperps.com" },
];

const SITE_IDS = new Set<string>(LIQUIDATION_SITES);

export const isMapSiteId = (v: unknown): v is MapSiteId => typeof v === "string" && SITE_IDS.has(v);

/** An origin as a frame may load it: http(s) with a host, no path; anything else gives null. */
export function frameOrigin(text: unknown): string | null {
  if (typeof text !== "string") return null;
  try {
    const u = new URL(text);
    if ((u.protocol !== "https:" && u.protocol !== "http:") || !u.host) return null;
    return u.origin;
  } catch {
    return null;
  }
}

/** The page address of every site: the deployment's origin when it gives a usable one, else the default. */
export function siteAddresses(origins: unknown): Record<MapSiteId, string> {
  const given = origins !== null && typeof origins === "object" ? (origins as Record<string, unknown>) : {};
  const out = {} as Record<MapSiteId, string>;
  for (const s of MAP_SITES) out[s.id] = (frameOrigin(given[s.id]) ?? s.defaultOrigin) + s.path;
  return out;
}

/** The tab's chosen sites in the order they were switched on (unknown ids and repeats dropped). */
export function selectedMaps(tab: Pick<TabConfig, "liquidationMapsSelected">): MapSiteId[] {
  const list = Array.isArray(tab.liquidationMapsSelected) ? tab.liquidationMapsSelected : [];
  const out: MapSiteId[] = [];
  for (const id of list) if (isMapSiteId(id) && !out.includes(id)) out.push(id);
  return out;
}

/** The tab patch of switching one site: removed when chosen, else appended; the field goes with the last one. */
export function toggleMap(tab: Pick<TabConfig, "liquidationMapsSelected">, id: MapSiteId): Partial<TabConfig> {
  const cur = selectedMaps(tab);
  const next = cur.includes(id) ? cur.filter((x) => x !== id) : [...cur, id];
  return { liquidationMapsSelected: next.length > 0 ? next : undefined };
}

/** Columns and rows of the grid for a number of frames. */
export function mapGrid(count: number): { columns: number; rows: number } {
  if (count <= 0) return { columns: 0, rows: 0 };
  if (count === 4) return { columns: 2, rows: 2 };
  return { columns: Math.min(count, 3), rows: 1 };
}
