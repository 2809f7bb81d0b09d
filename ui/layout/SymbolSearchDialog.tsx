// The modal symbol search: every active connector's markets, filtered by category,
// exchange and typed text, ranked, grouped by connector, with favourite and recent
// symbols. The full lists are fetched once per set of active connectors; a set
// whose every fetch failed is asked again at the next opening.

import { Fragment, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Search, X } from "lucide-react";
import type { FavoriteSymbol, RecentSymbol } from "../config/schema";
import { useConnectorContext } from "../connectors/ConnectorProvider";
import { invoke } from "../platform/bridge/bridge";
import { useI18n } from "../platform/i18n/I18nProvider";
import { useEscapeClose } from "../platform/widgets/useEscapeClose";
import {
  activeSetKey,
  categoryAccepts,
  CATEGORIES,
  exchangesOf,
  fetchAllSymbols,
  groupByConnector,
  shownEntries,
  symbolKey,
  type Category,
  type SymbolChoice,
  type SymbolEntry,
} from "./symbolSearch";

export interface SymbolSearchDialogProps {
  open: boolean;
  onClose: () => void;
  onSelect: (choice: SymbolChoice) => void;
  currentSymbol?: string;
  currentConnectorId?: string;
  favorites: readonly FavoriteSymbol[];
  onToggleFavorite: (ticker: string, connectorId: string) => void;
  recents: readonly RecentSymbol[];
}

const ICONS: Partial<Record<Category, string>> = { favorites: "★", recent: "🕐" };

export function SymbolSearchDialog(p: SymbolSearchDialogProps) {
  const { t } = useI18n();
  const { connectors, symbols } = useConnectorContext();
  const active = connectors.filter((c) => c.config.enabled && c.state.connected);
  const activeIds = active.map((c) => c.descriptor.id);
  const setKey = activeSetKey(activeIds);
  const [query, setQuery] = useState("");
  const [category, setCategory] = useState<Category>("all");
  const [exchange, setExchange] = useState("");
  const [index, setIndex] = useState(0);
  const [fetched, setFetched] = useState<{ key: string; list: SymbolEntry[] } | null>(null);
  const [loading, setLoading] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const idsRef = useRef(activeIds);
  idsRef.current = activeIds;

  const list = fetched?.key === setKey ? fetched.list : null;

  useEffect(() => {
    if (!p.open || list !== null) return;
    let cancelled = false;
    setLoading(true);
    void fetchAllSymbols(idsRef.current, (connector) => invoke("fetch_symbols_all", { connector })).then((out) => {
      if (cancelled) return;
      // only a list some connector delivered is kept; otherwise the next opening asks again
      if (out.delivered) setFetched({ key: setKey, list: out.entries });
      setLoading(false);
    });
    return () => {
      cancelled = true;
      setLoading(false);
    };
  }, [p.open, setKey, list]);

  useEffect(() => {
    if (!p.open) return;
    setQuery("");
    setIndex(0);
    setCategory("all");
    setExchange("");
    const frame = requestAnimationFrame(() => inputRef.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [p.open]);

  useEffect(() => setIndex(0), [query, category, exchange]);
  // Escape closes the search wherever the focus is (it reaches the input a frame after opening)
  useEscapeClose(p.open, p.onClose);

  const source = list ?? symbols;
  const shown = useMemo(
    () => shownEntries(source, { query, category, exchange, favorites: p.favorites, recents: p.recents }),
    [source, query, category, exchange, p.favorites, p.recents],
  );
  const groups = useMemo(() => groupByConnector(shown), [shown]);
  const rows = useMemo(() => groups.flatMap((g) => g.entries), [groups]);
  const exchanges = useMemo(() => exchangesOf(source), [source]);
  const favKeys = useMemo(() => new Set(p.favorites.map((f) => symbolKey(f.connectorId, f.ticker))), [p.favorites]);

  useEffect(() => {
    const el = listRef.current?.querySelector(`[data-row-index="${index}"]`) as HTMLElement | null;
    el?.scrollIntoView?.({ block: "nearest" });
  }, [index]);

  if (!p.open) return null;

  const choose = (e: SymbolEntry | undefined) => {
    if (!e) return;
    p.onSelect({ ticker: e.ticker, connectorId: e.connectorId, exchangeId: e.exchangeId, exchange: e.exchange });
    p.onClose();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setIndex((i) => Math.min(i + 1, Math.max(0, rows.length - 1)));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setIndex((i) => Math.max(0, i - 1));
    } else if (e.key === "Enter") {
      e.preventDefault();
      choose(rows[index]);
    }
  };
  const shownCategories = CATEGORIES.filter(
    (c) => (c !== "forex" && c !== "stocks") || source.some((e) => categoryAccepts(c, e.category)),
  );
  const connectorOf = (id: string) => connectors.find((c) => c.descriptor.id === id)?.descriptor;
  const several = groups.length > 1;
  const currentConnector = p.currentConnectorId || "streaming";
  let rowIndex = 0;

  return (
    <div className="fixed inset-0 z-[1000] bg-black/50" onMouseDown={p.onClose} id="symbol-search-backdrop">
      <div
        id="symbol-search"
        role="dialog"
        aria-label={t("symbolSearch.title")}
        className="absolute left-1/2 flex w-[520px] -translate-x-1/2 flex-col overflow-hidden rounded-lg border border-[var(--border)] bg-[var(--surface)] text-[12px] text-[var(--text)] shadow-2xl"
        style={{ top: "10%", maxHeight: "70%" }}
        onMouseDown={(e) => e.stopPropagation()}
        onKeyDown={onKey}
      >
        <div className="flex items-center gap-2 border-b border-[var(--border)] px-3 py-2">
          <Search size={14} className="text-[var(--text-dim)]" />
          <input
            ref={inputRef}
            id="symbol-search-input"
            className="min-w-0 flex-1 bg-transparent outline-none"
            placeholder={t("symbolSearch.placeholder")}
            autoComplete="off"
            spellCheck={false}
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
          {query !== "" && (
            <button type="button" className="cursor-pointer text-[var(--text-dim)]" onClick={() => setQuery("")} aria-label="clear">
              <X size={14} />
            </button>
          )}
        </div>
        <div className="flex flex-wrap items-center gap-1 border-b border-[var(--border)] px-3 py-1.5">
          {shownCategories.map((c) => (
            <button
              key={c}
              type="button"
              data-category={c}
              className="cursor-pointer rounded px-2 py-0.5"
              style={{ background: category === c ? "var(--accent)" : "transparent", color: category === c ? "#fff" : "var(--text-dim)" }}
              onClick={() => setCategory(c)}
            >
              {ICONS[c] ? `${ICONS[c]} ` : ""}
              {t(`symbolSearch.${c}`)}
              {c === "favorites" && p.favorites.length > 0 ? ` ${p.favorites.length}` : ""}
            </button>
          ))}
          {exchanges.length > 1 && (
            <label className="ml-auto flex items-center gap-1 text-[var(--text-dim)]">
              {t("symbolSearch.exchange")}:
              <select
                id="symbol-search-exchange"
                className="rounded border border-[var(--border)] bg-[var(--surface-elevated)] px-1 text-[var(--text)]"
                value={exchange}
                onChange={(e) => setExchange(e.target.value)}
              >
                <option value="">{t("symbolSearch.allExchanges")}</option>
                {exchanges.map((x) => (
                  <option key={x} value={x}>
                    {x}
                  </option>
                ))}
              </select>
            </label>
          )}
        </div>
        <div ref={listRef} id="symbol-search-list" className="min-h-[120px] flex-1 overflow-y-auto">
          {rows.length === 0 && (
            <div className="p-6 text-center text-[var(--text-dim)]" id="symbol-search-empty">
              {category === "favorites" ? t("symbolSearch.noFavorites") : t("symbolSearch.noResults")}
            </div>
          )}
          {groups.map((g) => {
            const d = connectorOf(g.connectorId);
            return (
              <Fragment key={g.connectorId}>
                {several && (
                  <div className="sticky top-0 z-10 flex items-center gap-1 bg-[var(--surface-elevated)] px-3 py-1 text-[11px] text-[var(--text-dim)]" data-group={g.connectorId}>
                    <span>{d?.icon || "🔗"}</span>
                    <span>{d?.label ?? g.connectorId}</span>
                    <span className="ml-auto">{g.entries.length}</span>
                  </div>
                )}
                {g.entries.map((e) => {
                  const i = rowIndex++;
                  const fav = favKeys.has(symbolKey(e.connectorId, e.ticker));
                  const current = e.ticker === p.currentSymbol && e.connectorId === currentConnector;
                  return (
                    <div
                      key={symbolKey(e.connectorId, e.ticker) + (e.exchangeId ?? "")}
                      data-row-index={i}
                      data-symbol={e.ticker}
                      data-connector={e.connectorId}
                      data-highlighted={i === index}
                      className="relative flex cursor-pointer items-center gap-2 px-3 py-1.5"
                      style={{ background: i === index ? "var(--surface-elevated)" : undefined }}
                      onMouseEnter={() => setIndex(i)}
                      onClick={() => choose(e)}
                    >
                      {current && <span className="absolute inset-y-0 left-0 w-[3px] bg-[var(--accent)]" />}
                      <button
                        type="button"
                        title={t("symbolSearch.favorites")}
                        className="cursor-pointer"
                        style={{ color: fav ? "#facc15" : "var(--text-dim)", opacity: fav ? 1 : 0.5 }}
                        onClick={(ev) => {
                          ev.stopPropagation();
                          p.onToggleFavorite(e.ticker, e.connectorId);
                        }}
                      >
                        {fav ? "★" : "☆"}
                      </button>
                      <span className="font-medium">{e.displayName || e.ticker}</span>
                      {e.exchange && <span className="rounded bg-[var(--surface-elevated)] px-1 text-[10px] text-[var(--text-dim)]">{e.exchange}</span>}
                      {e.baseTick > 0 && (
                        <span className="text-[10px] text-[var(--text-dim)]">
                          {t("symbolSearch.tickSize")}: {e.baseTick}
                        </span>
                      )}
                      <span className="ml-auto text-[10px] text-[var(--text-dim)]">
                        {d?.icon}
                        {several ? ` ${d?.label ?? e.connectorId}` : ""}
                      </span>
                    </div>
                  );
                })}
              </Fragment>
            );
          })}
        </div>
        <div className="flex items-center gap-2 border-t border-[var(--border)] px-3 py-1 text-[11px] text-[var(--text-dim)]" id="symbol-search-footer">
          <span>
            {rows.length} / {source.length} {t("connector.symbols")}
          </span>
          {loading && <span>⏳ {t("symbolSearch.loading")}...</span>}
          <span className="ml-auto">↑↓ Enter Esc</span>
        </div>
      </div>
    </div>
  );
}

