// The alert conditions of a chart's indicators: each one looks at the newest results,
// the last close and the indicator's rules, keeps per-chart bookkeeping so that a
// zone, line, level or signal fires once, and never fires on history that was
// already there when the chart first had bars.

type Rec = Record<string, unknown>;

export interface AlertRule {
  enabled: boolean;
  eventType: string;
  mode: "repeat" | "once" | string;
  sound: string;
}

export type IndicatorAlertOut = Rec & { kind: "indicator" | "fvg" | "stackedImbalance" };

export interface AlertBar {
  x: number;
  c: number;
}

export interface DiamondSignalInput {
  candleTime: number;
  type: "long" | "short";
  isDouble: boolean;
  perpDom: number;
  spotDom: number;
}

export interface LiqLineInput {
  tier: "low" | "medium" | "high";
  side: "long" | "short";
  sizeTier: number;
  price: number;
  startX: number;
  crossed: boolean;
}

export interface AlertInputs {
  results: Rec | undefined;
  bars: readonly AlertBar[];
  symbol: string;
  exchange?: string;
  settings: Rec | undefined;
  /** The chart's cluster price step. */
  priceStep: number;
  liqLines?: readonly LiqLineInput[];
  diamonds?: readonly DiamondSignalInput[];
}

export interface IndicatorAlertState {
  baselineBarTime: number | null;
  fvgFired: Set<string>;
  stackedFired: Set<string>;
  absorptionLinesFired: Set<string>;
  sessionFired: Set<string>;
  liqFired: Set<string>;
  cloudLinesFired: Set<string>;
  diamondFired: Set<string>;
  stackedArmed: boolean;
  sessionArmed: boolean;
  rsiArmed: boolean;
  bbArmed: boolean;
  absorptionCount: number;
  absorptionSteady: boolean;
  cloudsCount: number;
  cloudsSteady: boolean;
  divergenceCount: Map<string, number>;
  divergenceSteady: Map<string, boolean>;
  sessionPrevClose: number | null;
  liqPrevClose: number | null;
  sessionGateUntil: number;
  liqGateUntil: number;
  rsiZone: "normal" | "overbought" | "oversold";
  macdAbove: boolean | null;
  bbNear: { upper: boolean; lower: boolean };
  /** Diamond signals seen at the first computation are history: recorded, never fired. */
  diamondBaselined: boolean;
  symbol: string | null;
  exchange: string | null;
}

const GATE_MS = 5000;

export function createAlertState(nowMs: number): IndicatorAlertState {
  return {
    baselineBarTime: null,
    fvgFired: new Set(),
    stackedFired: new Set(),
    absorptionLinesFired: new Set(),
    sessionFired: new Set(),
    liqFired: new Set(),
    cloudLinesFired: new Set(),
    diamondFired: new Set(),
    stackedArmed: false,
    sessionArmed: false,
    rsiArmed: false,
    bbArmed: false,
    absorptionCount: -1,
    absorptionSteady: false,
    cloudsCount: -1,
    cloudsSteady: false,
    divergenceCount: new Map(),
    divergenceSteady: new Map(),
    sessionPrevClose: null,
    liqPrevClose: null,
    sessionGateUntil: nowMs + GATE_MS,
    liqGateUntil: nowMs + GATE_MS,
    rsiZone: "normal",
    macdAbove: null,
    bbNear: { upper: false, lower: false },
    diamondBaselined: false,
    symbol: null,
    exchange: null,
  };
}

const isRec = (v: unknown): v is Rec => typeof v === "object" && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const numOr = (v: unknown, d: number) => (finite(v) ? v : d);
const p8 = (v: number) => v.toFixed(8);
const on = (r: Rec | undefined): r is Rec => !!r && r.enabled === true;

/** The first enabled rule of `eventType` in the record's `alertRules`. */
export function ruleOf(record: Rec | undefined, eventType: string): AlertRule | undefined {
  const rules = record?.alertRules;
  if (!Array.isArray(rules)) return undefined;
  return rules.find((r): r is AlertRule => isRec(r) && r.eventType === eventType && r.enabled === true);
}

const series = (v: unknown): { x: number[]; y: number[] } | undefined =>
  isRec(v) && Array.isArray(v.x) && Array.isArray(v.y) ? (v as { x: number[]; y: number[] }) : undefined;

function closedCount(s: { x: number[] } | undefined, lastTime: number): number {
  if (!s) return 0;
  let n = 0;
  for (const t of s.x) if (t < lastTime) n++;
  return n;
}

/** The newest closed point of a series: its index, or -1. */
function newestClosed(s: { x: number[] } | undefined, lastTime: number): number {
  if (!s) return -1;
  let best = -1;
  for (let i = 0; i < s.x.length; i++) if (s.x[i] < lastTime && (best < 0 || s.x[i] >= s.x[best])) best = i;
  return best;
}

/** One count-rise step; answers the rise when an event should fire, else 0. */
function countRise(
  count: number,
  stored: number,
  steady: boolean,
  newestTime: number | null,
  baseline: number | null,
  put: (count: number, steady: boolean) => void,
): number {
  if (stored < 0) {
    put(count, false);
    return 0;
  }
  if (count === stored) {
    put(stored, true);
    return 0;
  }
  let rise = 0;
  if (steady && count > stored && newestTime !== null && baseline !== null && newestTime >= baseline) rise = count - stored;
  put(count, false);
  return rise;
}

/** The winning side of a two-sided result: the bullish one only when strictly later. */
function twoSided(bull: { x: number[]; y: number[] } | undefined, bear: { x: number[]; y: number[] } | undefined, lastTime: number) {
  const bi = newestClosed(bull, lastTime);
  const si = newestClosed(bear, lastTime);
  const bt = bi >= 0 ? bull!.x[bi] : null;
  const st = si >= 0 ? bear!.x[si] : null;
  if (bt !== null && (st === null || bt > st)) return { time: bt, y: bull!.y[bi], bullish: true };
  if (st !== null) return { time: st, y: bear!.y[si], bullish: false };
  return null;
}

const DIVERGENCES: [string, string, string][] = [
  ["deltaDivergence", "divergenceBullish", "divergenceBearish"],
  ["cvdDivergence", "cvdBullish", "cvdBearish"],
  ["rsiDivergence", "rsiBullish", "rsiBearish"],
  ["orderflowsDivergence", "orderflowsBullish", "orderflowsBearish"],
];

const FVG_TF_FIELD: Record<string, string> = { "1h": "alert1H", "15m": "alert15M", "4h": "alert4H", d: "alertDaily", w: "alertWeekly" };
const OPEN_LEVELS = new Set(["DO", "WO", "MO"]);
const TIER_TEXT: Record<string, [string, string, string]> = {
  low: ["Low", "leverageLowFrom", "leverageLowTo"],
  medium: ["Med", "leverageMediumFrom", "leverageMediumTo"],
  high: ["High", "leverageHighFrom", "leverageHighTo"],
};
const TIER_SWITCH: Record<string, string> = { low: "Low", medium: "Medium", high: "High" };

/** Starts the bookkeeping again for a new symbol (diamond keys go on a new symbol or exchange). */
function resetFor(state: IndicatorAlertState, nowMs: number, symbolChanged: boolean, exchangeChanged: boolean): void {
  const fresh = createAlertState(nowMs);
  if (symbolChanged) {
    const { diamondFired, diamondBaselined } = state;
    Object.assign(state, fresh, { diamondFired, diamondBaselined });
  }
  if (symbolChanged || exchangeChanged) {
    state.diamondFired = new Set();
    state.diamondBaselined = false;
  }
}

/**
 * Evaluates every condition once, in the fixed order, handing each firing to `emit`.
 * The state is changed in place.
 */
export function evaluateIndicatorAlerts(state: IndicatorAlertState, input: AlertInputs, nowMs: number, emit: (e: IndicatorAlertOut) => void): void {
  const { bars, symbol, settings } = input;
  const exchange = input.exchange ?? "";
  if (state.symbol === null) {
    state.symbol = symbol;
    state.exchange = exchange;
  } else if (state.symbol !== symbol || state.exchange !== exchange) {
    resetFor(state, nowMs, state.symbol !== symbol, state.exchange !== exchange);
    state.symbol = symbol;
    state.exchange = exchange;
  }
  const results = input.results;
  const last = bars.length ? bars[bars.length - 1] : null;
  const close = last ? last.c : null;
  const lastTime = last ? last.x : 0;
  const step = finite(input.priceStep) ? input.priceStep : 0;
  const touch = Math.max(1e-12, step / 2);
  const band = Math.max(1e-12, step * 2);
  const rec = (k: string) => (isRec(settings?.[k]) ? (settings![k] as Rec) : undefined);
  const fire = (key: string, rule: AlertRule | undefined, fields: Rec) =>
    emit({ kind: "indicator", indicatorId: key, symbol, ...(rule ? { sound: rule.sound, mode: rule.mode } : {}), ...fields } as IndicatorAlertOut);

  // baseline
  if (state.baselineBarTime === null && last) state.baselineBarTime = last.x;

  // FVG zone approached
  {
    const r = rec("fvg");
    if (!on(r) || close === null) state.fvgFired.clear();
    else {
      const rule = ruleOf(r, "zone_approached");
      const zones = results?.fvgZones;
      if (rule && Array.isArray(zones)) {
        for (const z of zones as Rec[]) {
          const id = String(z.id);
          if (state.fvgFired.has(id)) continue;
          const tf = typeof z.timeframe === "string" && z.timeframe !== "" ? z.timeframe : "base";
          let allowed = tf === "base";
          if (!allowed && r.alertHigherTimeframes !== false) {
            const field = FVG_TF_FIELD[tf];
            allowed = field ? r[field] !== false : true;
          }
          if (allowed && numOr(z.lower, NaN) <= close && close <= numOr(z.upper, NaN)) {
            state.fvgFired.add(id);
            emit({ kind: "fvg", symbol, zoneId: id, timeframe: tf, isBullish: z.isBullish === true, price: close, sound: rule.sound, mode: rule.mode });
          }
        }
      }
    }
  }

  // stacked imbalance line tested
  {
    const r = rec("stackedImbalance");
    const rule = ruleOf(r, "line_tested");
    const active = on(r) && (!!rule || r.alertEnabled === true);
    if (!active || close === null) {
      state.stackedFired.clear();
      state.stackedArmed = false;
    } else if (!state.stackedArmed) state.stackedArmed = true;
    else {
      const lines = results?.stackedImbalanceLines;
      if (Array.isArray(lines)) {
        for (const l of lines as Rec[]) {
          if (l.isActive !== true || !finite(l.price) || !finite(l.startX)) continue;
          if (last && !(l.startX < lastTime)) continue;
          const buy = l.isBuy === true;
          const key = `${buy ? "SELL" : "BUY"}_${p8(l.price)}_${l.startX}`;
          if (state.stackedFired.has(key)) continue;
          if (Math.abs(close - l.price) <= touch && (buy ? close >= l.price : close <= l.price)) {
            state.stackedFired.add(key);
            emit({
              kind: "stackedImbalance",
              symbol,
              lineKey: key,
              isBuy: buy,
              price: l.price,
              volume: numOr(l.volume, 0),
              ...(rule ? { sound: rule.sound, mode: rule.mode } : {}),
            });
          }
        }
      }
    }
  }

  // absorption signals
  {
    const r = rec("absorptionAlpha");
    const pts = results?.absorptionAlphaPoints as Rec | undefined;
    if (!on(r)) {
      state.absorptionCount = -1;
      state.absorptionSteady = false;
    } else {
      const rule = ruleOf(r, "new_signal");
      if (rule && isRec(pts)) {
        const long = series(pts.long);
        const short = series(pts.short);
        const count = closedCount(long, lastTime) + closedCount(short, lastTime);
        const win = twoSided(long, short, lastTime);
        const rise = countRise(count, state.absorptionCount, state.absorptionSteady, win?.time ?? null, state.baselineBarTime, (c, s) => {
          state.absorptionCount = c;
          state.absorptionSteady = s;
        });
        if (rise > 0)
          fire("absorptionAlpha", rule, {
            eventType: "new_signal",
            price: win ? win.y : (close ?? 0),
            direction: win?.bullish ? "bullish" : "bearish",
            ...(rise > 1 ? { detail: `+${rise}` } : {}),
          });
      }
    }
  }

  // absorption lines, cloud lines (tested from either side)
  const lineTest = (key: string, eventType: string, resultKey: string, fired: Set<string>, keyOf: (l: Rec) => string, dir: (l: Rec) => Rec) => {
    const r = rec(key);
    if (!on(r) || close === null) {
      fired.clear();
      return;
    }
    const rule = ruleOf(r, eventType);
    const lines = results?.[resultKey];
    if (!rule || !Array.isArray(lines)) return;
    for (const l of lines as Rec[]) {
      if (l.isActive !== true || !finite(l.price)) continue;
      const k = keyOf(l);
      if (fired.has(k) || Math.abs(close - l.price) > touch) continue;
      fired.add(k);
      fire(key, rule, { eventType, price: l.price, ...dir(l) });
    }
  };
  lineTest(
    "absorptionAlpha",
    "line_tested",
    "absorptionAlphaLines",
    state.absorptionLinesFired,
    (l) => `${l.isLong === true ? "L" : "S"}_${p8(l.price as number)}_${String(l.startX)}`,
    (l) => ({ direction: l.isLong === true ? "bullish" : "bearish" }),
  );

  // divergences
  if (results && close !== null) {
    for (const [key, bullKey, bearKey] of DIVERGENCES) {
      const r = rec(key);
      if (!on(r)) {
        state.divergenceCount.delete(key);
        state.divergenceSteady.delete(key);
        continue;
      }
      const rule = ruleOf(r, "new_divergence");
      if (!rule) continue;
      const bull = series(results[bullKey]);
      const bear = series(results[bearKey]);
      const count = closedCount(bull, lastTime) + closedCount(bear, lastTime);
      const win = twoSided(bull, bear, lastTime);
      const rise = countRise(count, state.divergenceCount.get(key) ?? -1, state.divergenceSteady.get(key) === true, win?.time ?? null, state.baselineBarTime, (c, s) => {
        state.divergenceCount.set(key, c);
        state.divergenceSteady.set(key, s);
      });
      if (rise > 0) fire(key, rule, { eventType: "new_divergence", price: win ? win.y : close, direction: win?.bullish ? "bullish" : "bearish" });
    }
  }

  // session levels
  {
    const r = rec("sessionLevels");
    if (!on(r) || close === null) {
      state.sessionFired.clear();
      state.sessionArmed = false;
      state.sessionPrevClose = null;
    } else {
      const rule = ruleOf(r, "level_touched");
      const lines = results?.sessionLevelLines;
      if (rule && Array.isArray(lines) && lines.length > 0) {
        if (nowMs < state.sessionGateUntil) state.sessionPrevClose = close;
        else if (!state.sessionArmed) {
          state.sessionArmed = true;
          state.sessionPrevClose = close;
        } else {
          const prev = state.sessionPrevClose;
          state.sessionPrevClose = close;
          if (prev !== null) {
            for (const l of lines as Rec[]) {
              const ys = l.y;
              if (!Array.isArray(ys) || ys.length === 0 || OPEN_LEVELS.has(String(l.key))) continue;
              const level = ys[0] as number;
              const k = `${String(l.key)}_${level}`;
              if (state.sessionFired.has(k)) continue;
              if (Math.abs(prev - level) > touch && Math.abs(close - level) <= touch) {
                state.sessionFired.add(k);
                fire("sessionLevels", rule, { eventType: "level_touched", price: level, detail: String(l.key) });
              }
            }
          }
        }
      }
    }
  }

  // liquidation levels
  {
    const r = rec("liqLevels");
    const lines = input.liqLines;
    if (!on(r) || close === null || !lines || lines.length === 0) state.liqPrevClose = close;
    else {
      const rule = ruleOf(r, "level_touched");
      if (!rule) state.liqPrevClose = close;
      else {
        const prev = state.liqPrevClose;
        state.liqPrevClose = close;
        if (prev !== null && nowMs >= state.liqGateUntil) {
          for (const l of lines) {
            if (l.crossed || !(l.price > 0)) continue;
            const sideField = `show${l.side === "long" ? "Longs" : "Shorts"}${TIER_SWITCH[l.tier] ?? ""}`;
            if (r[sideField] !== true) continue;
            if (r[`showSizeTier${l.sizeTier}`] === false) continue;
            const k = `${l.side}_${l.tier}_${p8(l.price)}_${l.startX}`;
            if (state.liqFired.has(k)) continue;
            if (Math.abs(prev - l.price) > touch && Math.abs(close - l.price) <= touch) {
              state.liqFired.add(k);
              const [name, fromKey, toKey] = TIER_TEXT[l.tier] ?? ["", "", ""];
              fire("liqLevels", rule, {
                eventType: "level_touched",
                price: l.price,
                detail: `${l.side === "long" ? "Longs" : "Shorts"} ${name} (${String(r[fromKey])}x–${String(r[toKey])}x)`,
              });
            }
          }
        }
      }
    }
  }

  // cloud formation
  {
    const r = rec("clouds");
    if (!on(r)) {
      state.cloudsCount = -1;
      state.cloudsSteady = false;
    } else {
      const rule = ruleOf(r, "cloud_formed");
      const pts = results?.cloudsPoints;
      if (rule && Array.isArray(pts) && pts.length > 0) {
        const xs = (pts as Rec[]).map((p) => p.x as number);
        const s = { x: xs };
        const count = closedCount(s, lastTime);
        const ni = newestClosed(s, lastTime);
        const rise = countRise(count, state.cloudsCount, state.cloudsSteady, ni >= 0 ? xs[ni] : null, state.baselineBarTime, (c, st) => {
          state.cloudsCount = c;
          state.cloudsSteady = st;
        });
        if (rise > 0)
          fire("clouds", rule, {
            eventType: "cloud_formed",
            price: ni >= 0 ? ((pts as Rec[])[ni].y as number) : (close ?? 0),
            ...(rise > 1 ? { detail: `+${rise}` } : {}),
          });
      }
    }
  }

  // cloud lines
  lineTest("clouds", "cloud_touched", "cloudsLines", state.cloudLinesFired, (l) => `${p8(l.price as number)}_${String(l.startX)}`, () => ({}));

  // RSI zones
  {
    const r = rec("rsi");
    const res = series(results?.rsi);
    if (!on(r)) {
      state.rsiZone = "normal";
      state.rsiArmed = false;
    } else if (res && res.y.length > 0) {
      const value = res.y[res.y.length - 1];
      const zone = value >= numOr(r.overbought, 70) ? "overbought" : value <= numOr(r.oversold, 30) ? "oversold" : "normal";
      if (!state.rsiArmed) {
        state.rsiArmed = true;
        state.rsiZone = zone;
      } else {
        if (zone !== state.rsiZone && zone !== "normal") {
          const rule = ruleOf(r, zone);
          if (rule) fire("rsi", rule, { eventType: zone, price: close ?? 0, detail: `RSI ${value.toFixed(1)}` });
        }
        state.rsiZone = zone;
      }
    }
  }

  // MACD crossings
  {
    const r = rec("macd");
    const m = results?.macd as Rec | undefined;
    if (!on(r)) state.macdAbove = null;
    else if (isRec(m) && Array.isArray(m.macd) && m.macd.length > 0) {
      const mv = m.macd as number[];
      const sv = Array.isArray(m.signal) ? (m.signal as number[]) : [];
      const above = mv[mv.length - 1] > (sv.length ? sv[sv.length - 1] : NaN);
      if (state.macdAbove !== null && above !== state.macdAbove) {
        const id = above ? "signal_cross_up" : "signal_cross_down";
        const rule = ruleOf(r, id);
        if (rule) fire("macd", rule, { eventType: id, price: close ?? 0, direction: above ? "bullish" : "bearish" });
      }
      state.macdAbove = above;
    }
  }

  // Bollinger Band touches
  {
    const r = rec("bb");
    const up = series(results?.bbUpper);
    const lo = series(results?.bbLower);
    if (!on(r) || close === null) {
      state.bbNear = { upper: false, lower: false };
      state.bbArmed = false;
    } else if (up && lo && up.y.length > 0 && lo.y.length > 0) {
      const upper = up.y[up.y.length - 1];
      const lower = lo.y[lo.y.length - 1];
      const nearUpper = close >= upper - band;
      const nearLower = close <= lower + band;
      if (state.bbArmed) {
        if (nearUpper && !state.bbNear.upper) {
          const rule = ruleOf(r, "upper_touch");
          if (rule) fire("bb", rule, { eventType: "upper_touch", price: close, detail: `BB Upper ${upper.toFixed(2)}` });
        }
        if (nearLower && !state.bbNear.lower) {
          const rule = ruleOf(r, "lower_touch");
          if (rule) fire("bb", rule, { eventType: "lower_touch", price: close, detail: `BB Lower ${lower.toFixed(2)}` });
        }
      }
      state.bbArmed = true;
      state.bbNear = { upper: nearUpper, lower: nearLower };
    }
  }

  // diamond signals: the first computed list is history, recorded without firing
  {
    const r = rec("diamondAlerts");
    const signals = input.diamonds;
    // Keys are recorded even while the record has no rules, so rules added later never
    // reach back to the history.
    if (signals && signals.length > 0 && on(r)) {
      const silent = !state.diamondBaselined;
      state.diamondBaselined = true;
      for (const s of signals) {
        const key = `${s.candleTime}_${s.type}_${s.isDouble ? "true" : "false"}`;
        if (state.diamondFired.has(key)) continue;
        state.diamondFired.add(key);
        if (silent) continue;
        const id = `${s.isDouble ? "double_" : ""}diamond_${s.type}`;
        const rule = ruleOf(r, id);
        if (!rule) continue;
        const bar = bars.find((b) => b.x === s.candleTime);
        emit({
          kind: "indicator",
          indicatorId: "diamondAlerts",
          eventType: id,
          symbol,
          price: bar ? bar.c : (close ?? 0),
          direction: s.type === "long" ? "bullish" : "bearish",
          sound: rule.sound || "trumpet",
          mode: rule.mode,
          detail: `💎 ${s.isDouble ? "Double " : ""}Diamond ${s.type === "long" ? "Long" : "Short"} | Perp: ${s.perpDom.toFixed(0)}% Spot: ${s.spotDom.toFixed(0)}%`,
        });
      }
    }
  }
}
