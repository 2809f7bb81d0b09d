// The ladder view: a sticky header and one 22 px row per price, ask size left, price
// in the middle, bid size right, each side with its bar or filter colour and the
// iceberg marker. While following the price it keeps the current row in the middle
// and cannot be scrolled; a wheel turn stops following.

import { memo, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { useI18n } from "../platform/i18n/I18nProvider";
import { fillPlaceholders } from "../platform/i18n/translate";
import type { DomFilter } from "./filters";
import type { IcebergInfo } from "./icebergTracker";
import { barMaxima, barPercent, followScrollTop, formatDomQty, formatPrice, ROW_HEIGHT } from "./ladder";
import { cellLook, type PanelColors } from "./panelColors";
import type { DomLadderRow } from "./types";

export interface OrderBookLadderProps {
  rows: DomLadderRow[];
  tick: number;
  filters: readonly DomFilter[];
  icebergs: readonly IcebergInfo[];
  showQuoteCurrency: boolean;
  colors: PanelColors | null;
  filterGradientEnabled: boolean;
  follow: boolean;
  onStopFollow: () => void;
}

const key10 = (p: number) => p.toFixed(10);

function Ladder(p: OrderBookLadderProps) {
  const { t } = useI18n();
  const ref = useRef<HTMLDivElement | null>(null);
  const { maxBid, maxAsk } = useMemo(() => barMaxima(p.rows), [p.rows]);
  const byId = useMemo(() => new Map(p.filters.map((f) => [f.id, f])), [p.filters]);
  const marks = useMemo(() => new Map(p.icebergs.map((i) => [`${i.side}:${key10(i.price)}`, i])), [p.icebergs]);

  const current = p.rows.findIndex((r) => r.isCurrent);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!p.follow || !el || current < 0) return;
    el.scrollTop = followScrollTop(current, el.clientHeight);
  }, [p.follow, p.rows, current]);

  const stopRef = useRef(p.onStopFollow);
  stopRef.current = p.onStopFollow;
  const following = useRef(p.follow);
  following.current = p.follow;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (!following.current) return;
      e.preventDefault();
      stopRef.current();
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);

  const size = (qty: number, usdt: number) => (qty > 0 ? formatDomQty(p.showQuoteCurrency ? usdt : qty) : "");
  const marker = (side: "bid" | "ask", price: number) => {
    const ice = marks.get(`${side}:${key10(price)}`);
    if (!ice) return null;
    return (
      <span className="dom-iceberg px-0.5" data-iceberg-side={side} title={fillPlaceholders(t("dom.iceberg"), { n: ice.refillCount })}>
        🧊
      </span>
    );
  };

  return (
    <div
      ref={ref}
      className="dom-ladder relative min-h-0 flex-1 text-[12px]"
      style={{ overflowY: p.follow ? "hidden" : "auto", fontVariantNumeric: "tabular-nums" }}
      data-follow={p.follow}
    >
      <div
        className="sticky top-0 z-[1] flex items-center text-[11px] font-semibold text-[var(--text-dim)]"
        style={{ height: ROW_HEIGHT, background: "var(--panel-surface, var(--surface))" }}
      >
        <span className="flex-1 pr-2 text-right">ASK</span>
        <span className="w-[80px] shrink-0 text-center">{t("dom.price")}</span>
        <span className="flex-1 pl-2">BID</span>
      </div>
      {p.rows.map((r) => {
        const askFilter = r.askFilterIds.length ? byId.get(r.askFilterIds[0]) : undefined;
        const bidFilter = r.bidFilterIds.length ? byId.get(r.bidFilterIds[0]) : undefined;
        const ask = cellLook("ask", barPercent(r.askQtyUsdt, maxAsk), askFilter, p.colors, p.filterGradientEnabled);
        const bid = cellLook("bid", barPercent(r.bidQtyUsdt, maxBid), bidFilter, p.colors, p.filterGradientEnabled);
        return (
          <div
            key={r.price}
            className="dom-row flex items-center"
            data-price={r.price}
            data-current={r.isCurrent || undefined}
            style={{ height: ROW_HEIGHT, background: r.isCurrent ? "color-mix(in srgb, var(--accent) 15%, transparent)" : undefined }}
          >
            <span
              className="dom-ask flex h-full flex-1 items-center justify-between pr-2"
              data-filter={askFilter?.id}
              style={{ background: ask.background, color: ask.color }}
            >
              <span>{marker("ask", r.price)}</span>
              <span>{size(r.askQty, r.askQtyUsdt)}</span>
            </span>
            <span
              className="dom-price w-[80px] shrink-0 text-center"
              style={r.isCurrent ? { color: "var(--accent)", fontWeight: 700 } : { color: "var(--text)" }}
            >
              {formatPrice(r.price, p.tick)}
            </span>
            <span
              className="dom-bid flex h-full flex-1 items-center justify-between pl-2"
              data-filter={bidFilter?.id}
              style={{ background: bid.background, color: bid.color }}
            >
              <span>{size(r.bidQty, r.bidQtyUsdt)}</span>
              <span>{marker("bid", r.price)}</span>
            </span>
          </div>
        );
      })}
    </div>
  );
}

export const OrderBookLadder = memo(Ladder);
