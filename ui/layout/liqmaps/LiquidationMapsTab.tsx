// The liquidation-maps tab: a row of site buttons and a grid of framed pages, one
// per chosen site. The frames send no referrer, run sandboxed without the right to
// navigate the program's own page, and are refused an address of the program's
// own origin, so a framed page never reaches the command bridge or its token.

import { memo, useEffect, useRef, useState } from "react";
import { ArrowLeft, ArrowRight, Maximize2, Minimize2, RotateCw } from "lucide-react";
import type { TabConfig } from "../../config/schema";
import { invoke } from "../../platform/bridge/bridge";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { MAP_SITES, mapGrid, selectedMaps, siteAddresses, toggleMap, type MapSiteId } from "./liquidationMaps";

/** What a framed page may do: its own scripts, forms and storage, never the top page. */
export const MAP_FRAME_SANDBOX = "allow-scripts allow-same-origin allow-forms";

type FrameRegistry = Record<string, HTMLIFrameElement>;

function registry(): FrameRegistry {
  const w = window as unknown as { __liquidationIframeRefs?: FrameRegistry };
  if (!w.__liquidationIframeRefs) w.__liquidationIframeRefs = {};
  return w.__liquidationIframeRefs;
}

let addresses: Promise<Record<MapSiteId, string>> | null = null;

/** The sites' page addresses, asked of the backend once per page; the defaults when it cannot answer. */
function loadAddresses(): Promise<Record<MapSiteId, string>> {
  if (!addresses) {
    addresses = invoke<unknown>("liquidation_map_sites").then(
      (v) => siteAddresses(v),
      () => siteAddresses(null),
    );
  }
  return addresses;
}

/** True for an address the frame may show: not the program's own origin. */
function foreignAddress(address: string): boolean {
  try {
    return new URL(address).origin !== window.location.origin;
  } catch {
    return false;
  }
}

export const LiquidationMapFrame = memo(function LiquidationMapFrame({ mapId, url }: { mapId: MapSiteId; url: string }) {
  const { t } = useI18n();
  const ref = useRef<HTMLIFrameElement | null>(null);
  const [generation, setGeneration] = useState(0);
  const label = MAP_SITES.find((s) => s.id === mapId)?.label ?? mapId;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const reg = registry();
    reg[mapId] = el;
    return () => {
      if (reg[mapId] === el) delete reg[mapId];
    };
  }, [mapId, generation]);
  const step = (dir: -1 | 1) => {
    try {
      const h = ref.current?.contentWindow?.history;
      if (dir < 0) h?.back();
      else h?.forward();
    } catch {
      // a page of another origin keeps its history to itself
    }
  };
  const button = "flex h-6 w-6 cursor-pointer items-center justify-center rounded text-[var(--text-dim)] hover:bg-white/10 hover:text-[var(--text)]";
  const allowed = foreignAddress(url);
  return (
    <div className="liq-map-cell flex min-h-0 min-w-0 flex-col overflow-hidden rounded border border-[var(--border)]" data-map-id={mapId}>
      <div className="flex h-7 shrink-0 items-center gap-1 border-b border-[var(--border)] px-1 text-[11px] text-[var(--text-dim)]">
        <button type="button" className={`liq-back ${button}`} title={t("misc.back")} aria-label={t("misc.back")} onClick={() => step(-1)}>
          <ArrowLeft size={13} />
        </button>
        <button type="button" className={`liq-forward ${button}`} title={t("misc.forward")} aria-label={t("misc.forward")} onClick={() => step(1)}>
          <ArrowRight size={13} />
        </button>
        <button type="button" className={`liq-refresh ${button}`} title={t("indPanel.refresh")} aria-label={t("indPanel.refresh")} onClick={() => setGeneration((g) => g + 1)}>
          <RotateCw size={12} />
        </button>
        <span className="ml-1 truncate">{label}</span>
      </div>
      {allowed && (
        <iframe
          key={generation}
          ref={ref}
          src={url}
          title={label}
          className="min-h-0 w-full flex-1 border-0 bg-white"
          referrerPolicy="no-referrer"
          sandbox={MAP_FRAME_SANDBOX}
        />
      )}
    </div>
  );
});

export interface LiquidationMapsTabProps {
  tab: TabConfig;
  onTabUpdate: (tabId: string, patch: Partial<TabConfig>) => void;
  onExpand?: () => void;
  isMaximized?: boolean;
}

export const LiquidationMapsTab = memo(function LiquidationMapsTab({ tab, onTabUpdate, onExpand, isMaximized }: LiquidationMapsTabProps) {
  const { t } = useI18n();
  const [urls, setUrls] = useState<Record<MapSiteId, string> | null>(null);
  useEffect(() => {
    let live = true;
    void loadAddresses().then((a) => live && setUrls(a));
    return () => {
      live = false;
    };
  }, []);
  const chosen = selectedMaps(tab);
  const grid = mapGrid(chosen.length);
  const expandTitle = isMaximized ? t("liq.restore") : t("liq.maximize");
  return (
    <div className="liquidation-maps-tab flex h-full w-full flex-col bg-[var(--surface)] text-[var(--text)]">
      <div className="flex h-9 shrink-0 items-center gap-1 border-b border-[var(--border)] px-2">
        {MAP_SITES.map((s) => {
          const on = chosen.includes(s.id);
          return (
            <button
              key={s.id}
              type="button"
              data-map-button={s.id}
              aria-pressed={on}
              className="cursor-pointer rounded px-2.5 py-1 text-[12px] hover:bg-white/10"
              style={on ? { background: "var(--accent)", color: "var(--accent-contrast, #fff)" } : { color: "var(--text-dim)" }}
              onClick={() => onTabUpdate(tab.id, toggleMap(tab, s.id))}
            >
              {s.label}
            </button>
          );
        })}
        <span className="flex-1" />
        {onExpand && (
          <button type="button" className="liq-expand flex h-7 w-7 cursor-pointer items-center justify-center rounded text-[var(--text-dim)] hover:bg-white/10" title={expandTitle} aria-label={isMaximized ? t("liq.restore") : t("liq.expand")} onClick={onExpand}>
            {isMaximized ? <Minimize2 size={14} /> : <Maximize2 size={14} />}
          </button>
        )}
      </div>
      {chosen.length === 0 ? (
        <div className="liq-hint flex flex-1 items-center justify-center text-[12px] text-[var(--text-dim)]">{t("liq.selectMap")}</div>
      ) : (
        <div
          className="liq-map-grid grid min-h-0 flex-1 overflow-auto"
          data-columns={grid.columns}
          data-rows={grid.rows}
          style={{ gap: 8, padding: 8, gridTemplateColumns: `repeat(${grid.columns}, minmax(0, 1fr))`, gridTemplateRows: `repeat(${grid.rows}, minmax(240px, 1fr))` }}
        >
          {urls && chosen.map((id) => <LiquidationMapFrame key={id} mapId={id} url={urls[id]} />)}
        </div>
      )}
    </div>
  );
});
