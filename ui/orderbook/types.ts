// The order book's records shared by the store, the ladder, the filters and the
// iceberg tracker.

/** One price level; `quantityUsdt` is quantity × price. */
export interface OrderBookLevel {
  price: number;
  quantity: number;
  quantityUsdt: number;
}

/** One converted book: bids highest first, asks lowest first. */
export interface OrderBookSnapshot {
  symbol: string;
  exchange: string;
  timestamp: number;
  bids: OrderBookLevel[];
  asks: OrderBookLevel[];
  lastPrice: number;
  seq: number;
}

/** The ladder's grouping step: the panel's tick, or a price step. */
export type GroupStep = "tick" | number;

/** One ladder row: base quantities, quote values and the matching filters of each side. */
export interface DomLadderRow {
  price: number;
  bidQty: number;
  askQty: number;
  bidQtyUsdt: number;
  askQtyUsdt: number;
  bidFilterIds: string[];
  askFilterIds: string[];
  isCurrent: boolean;
}
