// The settings forms as tables: one list of items per indicator key (field, control,
// label, step, what a commit stores, when the row shows), drawn by one generic form.
// Labels are "translation key=English text"; "=text" is a fixed text in every language.

export type Rec = Record<string, unknown>;
/** What a committed number stores; undefined removes the field. */
export type Commit = (n: number, record: Rec) => number | undefined;
export type Show = (record: Rec, all: Rec) => boolean;
export interface Opt {
  value: string;
  label: string;
}

export type Item =
  | { k: "num"; f: string; l: string; step?: number | "any"; c?: Commit; absent?: number | ((r: Rec) => number); bounds?: [number, number]; indent?: boolean; show?: Show }
  | { k: "check"; f: string; l: string; absentOn?: boolean; show?: Show }
  | { k: "checks"; items: [string, string][]; absentOn?: boolean; cols?: number; show?: Show }
  | { k: "select"; f: string; l: string; o: Opt[]; numeric?: boolean; minW?: number; absentValue?: string; show?: Show }
  | { k: "color"; f: string; l: string; show?: Show }
  | { k: "colors"; cols: [string, string][]; show?: Show }
  | { k: "text"; l: string; tone?: "dim" | "warn"; show?: Show }
  | { k: "section"; title: string; items: Item[]; show?: Show }
  | { k: "row"; items: Item[]; show?: Show }
  | { k: "display"; mode: "line" | "columns" }
  | { k: "alerts" }
  | { k: "custom"; id: string };

export interface FormSpec {
  minWidth: number;
  gap?: number;
  items: Item[];
}

// ---- commits
export const atLeast = (lo: number): Commit => (n) => Math.max(lo, n);
export const clampTo = (lo: number, hi: number): Commit => (n) => Math.min(hi, Math.max(lo, n));
export const roundClamp = (lo: number, hi: number): Commit => (n) => Math.min(hi, Math.max(lo, Math.round(n)));
export const roundAtLeast = (lo: number): Commit => (n) => Math.max(lo, Math.round(n));
export const positiveOrRemove: Commit = (n) => (n > 0 ? n : undefined);
/** An upper leverage bound: rounded, at least the stored lower bound + 1. */
const upperOf = (lowerField: string): Commit => (n, r) => Math.max(Math.round(n), (typeof r[lowerField] === "number" ? (r[lowerField] as number) : 0) + 1);

// ---- shorthands
const num = (f: string, l: string, more: Partial<Extract<Item, { k: "num" }>> = {}): Item => ({ k: "num", f, l, ...more });
const check = (f: string, l: string, more: Partial<Extract<Item, { k: "check" }>> = {}): Item => ({ k: "check", f, l, ...more });
const color = (f: string, l: string, show?: Show): Item => ({ k: "color", f, l, show });
const colors = (...cols: [string, string][]): Item => ({ k: "colors", cols });
const sel = (f: string, l: string, o: Opt[], more: Partial<Extract<Item, { k: "select" }>> = {}): Item => ({ k: "select", f, l, o, ...more });
const opts = (...pairs: [string, string][]): Opt[] => pairs.map(([value, label]) => ({ value, label }));
const section = (title: string, items: Item[], show?: Show): Item => ({ k: "section", title, items, show });
const ALERTS: Item = { k: "alerts" };
const display = (mode: "line" | "columns"): Item => ({ k: "display", mode });

const isOn = (f: string): Show => (r) => r[f] === true;
const notOff = (f: string): Show => (r) => r[f] !== false;
const both = (a: Show, b: Show): Show => (r, all) => a(r, all) && b(r, all);

const STYLE3 = opts(["solid", "ind.solid=Solid"], ["dash", "ind.dash=Dash"], ["dot", "ind.dot=Dot"]);
const MS_STYLE = opts(["solid", "=───"], ["dashed", "=- - -"], ["dotted", "=···"]);
const RESET = opts(["none", "ind.resetNone=None"], ["day", "ind.resetDay=Day"], ["week", "ind.resetWeek=Week"], ["month", "ind.resetMonth=Month"]);
const BREAK = opts(["close", "ind.ms.breakClose=Body (close)"], ["wick", "ind.ms.breakWick=Wick (high/low)"]);
const LINE_VISUAL = opts(["neon", "ind.neonGlow=Neon Glow"], ["gradient", "ind.gradientBand=Gradient Band"], ["chrome", "ind.chrome=Chrome"], ["flat", "ind.flatClassic=Flat (classic)"]);
const PERIODS = opts(["5m", "=5m"], ["15m", "=15m"], ["30m", "=30m"], ["1h", "=1H"], ["2h", "=2H"], ["4h", "=4H"], ["6h", "=6H"], ["12h", "=12H"], ["1d", "=1D"]);
const ANCHORS = opts(["D1", "=Daily"], ["4H", "=4H"], ["1H", "=1H"]);
const POS_NEG = colors(["positiveColor", "ind.positive=Positive"], ["negativeColor", "ind.negative=Negative"]);
export const lineVisualOptions = opts(["flat", "indSettings.flat=Flat"], ["neon", "indSettings.neon=Neon"], ["gradient", "indSettings.gradient=Gradient"], ["chrome", "indSettings.chrome=Chrome"]);
export const lineStyleOptions = opts(["solid", "appearance.solid=Solid"], ["dash", "appearance.dash=Dash"], ["dot", "appearance.dot=Dot"]);
export const obImbalanceDepthChoices = [0.5, 1, 2.5, 5, 10, 15, 20];

/** Threshold and period of the anomaly highlight per sub-chart indicator: labels and defaults. */
export const anomalyFieldDefaults: Readonly<Record<string, [string, string, number, number]>> = {
  deltaVolume: ["ind.anomaly.deltaSpike", "ind.anomaly.avgWindow", 2.5, 30],
  cvd: ["ind.anomaly.cvdAccel", "ind.anomaly.calcWindow", 2, 50],
  tradeCounter: ["ind.anomaly.tradeSpike", "ind.anomaly.compareWindow", 3, 50],
  activeBuySellVolume: ["ind.anomaly.volSpike", "ind.anomaly.avgWindow", 2.5, 50],
  openInterest: ["ind.anomaly.oiSpike", "ind.anomaly.avgWindow", 2.5, 50],
  fundingRate: ["ind.anomaly.fundingSpike", "ind.anomaly.avgWindow", 2, 30],
  liquidations: ["ind.anomaly.liqSpike", "ind.anomaly.avgWindow", 2.5, 30],
  obImbalance: ["ind.anomaly.obImbalanceSpike", "ind.anomaly.avgWindow", 2.5, 40],
  volumeRatio: ["ind.anomaly.volSpike", "ind.anomaly.avgWindow", 2.5, 30],
  tradeCountRatio: ["ind.anomaly.tradeSpike", "ind.anomaly.avgWindow", 2.5, 30],
  marketOrderAvgSize: ["ind.anomaly.volSpike", "ind.anomaly.avgWindow", 2.5, 30],
  participationRatio: ["ind.anomaly.oiSpike", "ind.anomaly.avgWindow", 2.5, 30],
  transferOfContracts: ["ind.anomaly.volSpike", "ind.anomaly.avgWindow", 2.5, 30],
  anchoredCvd: ["ind.anomaly.cvdAccel", "ind.anomaly.calcWindow", 2, 50],
  anchoredOi: ["ind.anomaly.oiSpike", "ind.anomaly.avgWindow", 2.5, 50],
  whaleRetailDelta: ["ind.anomaly.volSpike", "ind.anomaly.avgWindow", 2, 20],
  enhancedLiquidations: ["ind.anomaly.liqSpike", "ind.anomaly.avgWindow", 2, 20],
};

/** The common display rows of a sub-chart indicator `key` with default mode `mode`. */
export function subChartDisplayItems(key: string, mode: string): Item[] {
  const items: Item[] = [
    sel("displayMode", "ind.display=Display", opts(["line", "ind.displayLine=Line"], ["columns", "ind.displayColumns=Columns"], ["candles", "ind.displayCandles=Candles"]), { minW: 100, absentValue: mode }),
    check("highlightAnomalies", "ind.highlightAnomalies=Highlight Anomalies", { absentOn: true }),
  ];
  const a = anomalyFieldDefaults[key];
  if (a && key !== "rsi" && key !== "macd") {
    const shown = notOff("highlightAnomalies");
    items.push(num("anomalyThreshold", a[0], { step: 0.1, absent: a[2], indent: true, show: shown }), num("anomalyPeriod", a[1], { absent: a[3], indent: true, show: shown }));
  }
  items.push(check("enableGlow", "ind.glowEffect=Glow effect", { absentOn: true }));
  if (key !== "rsi" && key !== "obImbalance") {
    const shown = notOff("gradientIntensity");
    items.push(
      check("gradientIntensity", "ind.gradientIntensity=Gradient Intensity", { absentOn: true }),
      num("minOpacity", "ind.minOpacity=Min Opacity", { step: 0.05, c: clampTo(0, 1), absent: 0.25, indent: true, show: shown }),
      num("barWidth", "ind.barWidth=Bar Width", { step: 0.05, c: clampTo(0.1, 1), absent: 0.7, indent: true, show: shown }),
    );
  }
  return items;
}

const smaLike = (title: string): FormSpec => ({
  minWidth: 260,
  items: [section(title, [num("period", "ind.period=Period"), num("lineWidth", "ind.thickness=Thickness", { step: 0.1 }), color("color", "ind.color=Color")])],
});

const HTF = (prefix: "show" | "alert", master: string): Item => ({
  k: "checks",
  items: [[`${prefix}15M`, "=15M"], [`${prefix}1H`, "=1H"], [`${prefix}4H`, "=4H"], [`${prefix}Daily`, "=D"], [`${prefix}Weekly`, "=W"]],
  absentOn: true,
  show: notOff(master),
});

const msGroup = (p: "bos" | "choch", showLabel: string): Item[] => {
  const show = `show${p === "bos" ? "Bos" : "Choch"}`;
  const on = isOn(show);
  return [
    check(show, showLabel),
    color(`${p}LineColor`, "ind.ms.lineColor=Line color", on),
    num(`${p}LineWidth`, "ind.ms.lineWidth=Width", { show: on }),
    sel(`${p}LineStyle`, "ind.ms.lineStyle=Style", MS_STYLE, { show: on }),
    check(`${p}LabelShow`, "ind.ms.labelShow=Labels", { show: on }),
    num(`${p}LabelSize`, "ind.ms.labelSize=Label size", { show: both(on, isOn(`${p}LabelShow`)) }),
  ];
};

const metric = (minWidth: number, rows: Item[], key: string, mode: "line" | "columns"): FormSpec => ({ minWidth, items: [...rows, ...subChartDisplayItems(key, mode)] });
const depthIndex = num("depthIndex", "ind.depthIndex=Depth Index (0..6)", { c: roundClamp(0, 6) });
const anchored = (key: string): FormSpec =>
  metric(
    220,
    [POS_NEG, sel("anchor", "=Anchor", ANCHORS), num("sessionStartHour", "=Start hour (UTC)", { c: roundClamp(0, 23), show: (r) => r.anchor === "D1" })],
    key,
    "line",
  );

const CLOUD_MARKERS = opts(
  ["circle", "ind.circleRu=● Circle"], ["square", "ind.squareRu=■ Square"], ["diamond", "ind.diamondRu=◆ Diamond"], ["star", "ind.starRu=★ Star"],
  ["triangle", "ind.triangleRu=▲ Triangle"], ["rectangle", "ind.rectangleRu=▭ Rectangle"], ["hexagon", "ind.hexagonRu=⬡ Hexagon"],
  ["pentagon", "ind.pentagonRu=⬠ Pentagon"], ["cross", "ind.crossRu=✕ Cross"], ["plus", "ind.plusRu=+ Plus"],
);

/** The form of one cloud layer; it writes fields of that layer. */
export const cloudLayerItems: Item[] = [
  sel("dataType", "ind.dataType=Data Type", opts(
    ["volume", "ind.volume=Volume"], ["maxVol", "ind.maxVolume=Max Volume"], ["trades", "ind.trades=Trades"], ["bid", "ind.bid=Bid"],
    ["ask", "ind.ask=Ask"], ["delta", "ind.delta=Delta"], ["deltaPlus", "ind.deltaPlus=Delta+"], ["deltaMinus", "ind.deltaMinus=Delta−"],
  )),
  num("priceRange", "ind.priceRange=Price Range (Ticks)"),
  sel("priceRangeDir", "ind.rangeDirection=Range Direction", opts(["all", "ind.all=All"], ["downward", "ind.downward=Downward"], ["upward", "ind.upward=Upward"])),
  num("minimum", "ind.minimum=Minimum (0=all)", { c: positiveOrRemove, absent: 500 }),
  num("maximum", "ind.maximum=Maximum (0=all)", { c: positiveOrRemove, absent: 0 }),
  num("minDelta", "ind.minDeltaOff=Min Delta (0=off)", { c: positiveOrRemove, absent: 0 }),
  num("bidAskImbalance", "ind.bidAskImbalance=Bid/Ask Imbalance", { step: 0.01, c: positiveOrRemove, absent: 0 }),
  num("rangeFromHigh", "ind.rangeFromHigh=Distance from High (Ticks)", { c: positiveOrRemove, absent: 0 }),
  num("rangeFromLow", "ind.rangeFromLow=Distance from Low (Ticks)", { c: positiveOrRemove, absent: 0 }),
  num("minAvgTrade", "ind.minAvgTrade=Min Avg Trade", { c: positiveOrRemove, absent: 0 }),
  num("maxAvgTrade", "ind.maxAvgTrade=Max Avg Trade", { c: positiveOrRemove, absent: 0 }),
  sel("barDirection", "ind.barDirection=Bar Direction", opts(["any", "ind.any=Any"], ["up", "ind.up=Up"], ["down", "ind.down=Down"])),
  sel("priceLocation", "ind.priceLocation=Price Location", opts(
    ["any", "ind.any=Any"], ["high", "ind.high=High"], ["low", "ind.low=Low"], ["highLow", "ind.highLow=High/Low"], ["body", "ind.body=Body"],
    ["wick", "ind.wick=Wick"], ["upperWick", "ind.upperWick=Upper Wick"], ["lowerWick", "ind.lowerWick=Lower Wick"],
  )),
  check("singleSelection", "ind.singleMax=Single Max Only"),
  check("useTimeFilter", "ind.timeFilter=Time Filter"),
  { k: "custom", id: "cloudTimes" },
  num("lookbackDays", "ind.daysBackAll=Days Back (0=all)"),
  { k: "text", l: "ind.visual=Visual" },
  sel("objectStyle", "ind.markerStyle=Marker Style", opts(["3d", "=3D Premium"], ["flat", "ind.flat=Flat"])),
  sel("objectType", "ind.markerShape=Marker Shape", CLOUD_MARKERS),
  num("objectMinSize", "ind.minSize=Min Size"),
  num("objectMaxSize", "ind.maxSize=Max Size"),
  { k: "custom", id: "cloudGlow" },
  colors(["objectBackColor", "ind.fill=Fill"], ["objectBorderColor", "ind.stroke=Stroke"]),
  check("showValues", "ind.showValues=Show Values", { absentOn: true }),
  color("labelColor", "ind.valueColor=Value Color", notOff("showValues")),
  num("minFontSize", "ind.minFont=Min Font", { c: atLeast(1), show: notOff("showValues") }),
  num("maxFontSize", "ind.maxFont=Max Font", { c: atLeast(1), show: notOff("showValues") }),
  num("minValueForLabel", "ind.minValueLabel=Min Value for Label", { c: atLeast(0), show: notOff("showValues") }),
  check("showCloudLine", "ind.cloudLine=Cloud Line"),
  sel("cloudLineVisual", "ind.cloudLineVisual=Cloud Line Visual", opts(["neon", "ind.neon=Neon"], ["gradient", "ind.gradient=Gradient"], ["chrome", "ind.chrome=Chrome"], ["flat", "ind.flatLine=Flat"]), { show: isOn("showCloudLine") }),
  sel("cloudLineStyle", "ind.cloudLineStyle=Cloud Line Style", opts(["solid", "ind.solidLine=Solid"], ["dash", "ind.dashLine=Dash"], ["dot", "ind.dotLine=Dots"]), { show: isOn("showCloudLine") }),
  num("cloudLineMaxTouches", "ind.maxCrosses=Max Crosses (0=∞)", { show: isOn("showCloudLine") }),
  color("cloudLineColor", "ind.lineColor=Line Color", isOn("showCloudLine")),
  num("cloudLineWidth", "ind.cloudLineWidth=Cloud Line Width", { c: atLeast(0.5), show: isOn("showCloudLine") }),
];

export const formSpecs: Readonly<Record<string, FormSpec>> = {
  sma: smaLike("=SMA"),
  ema: smaLike("=EMA"),
  vwap: {
    minWidth: 260,
    items: [
      section("=VWAP", [
        num("lineWidth", "ind.thickness=Thickness", { step: 0.1 }),
        color("color", "ind.color=Color"),
        sel("sessionReset", "ind.reset=Reset", RESET, { minW: 70 }),
        num("sessionStartHour", "=Session Start (UTC)", { c: roundClamp(0, 23), bounds: [0, 23], show: (r) => r.sessionReset === "day" }),
      ]),
      section("=Bands", [
        check("showBands", "=Show StdDev Bands"),
        num("bandMultiplier", "=Multiplier", { step: 0.5, bounds: [0.5, 4], show: isOn("showBands") }),
        color("bandColor", "ind.color=Color", isOn("showBands")),
      ]),
    ],
  },
  bb: {
    minWidth: 260,
    items: [
      section("ind.titleBB=Bollinger Bands", [
        num("period", "ind.period=Period"),
        num("stdDev", "ind.stddev=StdDev", { step: 0.1 }),
        num("lineWidth", "ind.thickness=Thickness", { step: 0.1 }),
        colors(["color", "ind.middle=Middle"], ["upperColor", "ind.upper=Upper"], ["lowerColor", "ind.lower=Lower"]),
      ]),
      ALERTS,
    ],
  },
  rsi: {
    minWidth: 220,
    items: [
      num("period", "ind.period=Period", { c: atLeast(2) }),
      num("overbought", "ind.overbought=Overbought"),
      num("oversold", "ind.oversold=Oversold"),
      num("lineWidth", "ind.thickness=Thickness", { step: 0.1 }),
      color("color", "ind.color=Color"),
      display("line"),
      ALERTS,
    ],
  },
  rsiDivergence: {
    minWidth: 220,
    items: [
      { k: "text", l: "ind.rsiDivDesc=Price-RSI divergence: bullish — price lower, RSI higher; bearish — price higher, RSI lower.", tone: "dim" },
      num("lookback", "ind.lookbackBars=Lookback (Bars)", { c: atLeast(10) }),
      num("fractalSpan", "ind.fractalPeriod=Fractal Period", { c: atLeast(2) }),
      num("minBarsBetween", "ind.minBarsBetweenPts=Min Bars Between Points", { c: atLeast(1) }),
      num("dotSize", "ind.pointSize=Point Size", { c: atLeast(2) }),
      check("showLines", "ind.showLines=Show Lines"),
      colors(["bullishColor", "ind.bullish=Bullish"], ["bearishColor", "ind.bearish=Bearish"]),
      ALERTS,
    ],
  },
  macd: {
    minWidth: 220,
    items: [
      num("fastPeriod", "ind.fastPeriod=Fast Period", { c: atLeast(1) }),
      num("slowPeriod", "ind.slowPeriod=Slow Period", { c: atLeast(1) }),
      num("signalPeriod", "ind.signalPeriod=Signal Period", { c: atLeast(1) }),
      num("lineWidth", "ind.thickness=Thickness", { step: 0.1 }),
      colors(["macdColor", "=MACD"], ["signalColor", "ind.signalLabel=Signal"]),
      colors(["histogramPositiveColor", "ind.histogramPlus=Histogram +"], ["histogramNegativeColor", "ind.histogramMinus=Histogram −"]),
      display("columns"),
      ALERTS,
    ],
  },
  sessionLevels: {
    minWidth: 260,
    items: [
      section("ind.titleSessionLevels=Session Levels", [
        { k: "checks", cols: 2, items: [["showDayLevels", "ind.slDay=Day"], ["showWeekLevels", "ind.slWeek=Week"], ["showMonthLevels", "ind.slMonth=Month"], ["showOpenLevels", "ind.slOpens=Opens"]] },
        colors(["dayLevelColor", "ind.dayLevelColor=Day Level"], ["dayOpenColor", "ind.dayOpenColor=Day Open"]),
        colors(["weekLevelColor", "ind.weekLevelColor=Week Level"], ["weekOpenColor", "ind.weekOpenColor=Week Open"]),
        colors(["monthLevelColor", "ind.monthLevelColor=Month Level"], ["monthOpenColor", "ind.monthOpenColor=Month Open"]),
        num("dayLineThickness", "ind.dayThickness=Thickness (Day)"),
        num("weekLineThickness", "ind.weekThickness=Thickness (Week)"),
        num("monthLineThickness", "ind.monthThickness=Thickness (Month)"),
        sel("dayLineStyle", "ind.dayStyle=Style (Day)", STYLE3, { minW: 80 }),
        sel("weekLineStyle", "ind.weekStyle=Style (Week)", STYLE3, { minW: 80 }),
        sel("monthLineStyle", "ind.monthStyle=Style (Month)", STYLE3, { minW: 80 }),
        num("dayTextSize", "ind.dayFont=Font (Day)"),
        num("weekTextSize", "ind.weekFont=Font (Week)"),
        num("monthTextSize", "ind.monthFont=Font (Month)"),
      ]),
      ALERTS,
    ],
  },
  volumeBars: {
    minWidth: 260,
    items: [
      section("ind.vol.title=Volume", [
        check("useThemeColors", "ind.vol.useThemeColors=Theme colors"),
        { k: "colors", cols: [["upColor", "ind.vol.upColor=Up color"], ["downColor", "ind.vol.downColor=Down color"]], show: (r) => r.useThemeColors !== true },
        num("opacity", "ind.vol.opacity=Opacity", { c: clampTo(0.05, 1) }),
        num("heightPercent", "ind.vol.heightPercent=Height (%)", { c: roundClamp(5, 50) }),
      ]),
    ],
  },
  fvg: {
    minWidth: 260,
    items: [
      section("=FVG", [
        num("lookbackPeriod", "ind.depthBars=Depth (Bars)"),
        num("minGapTicks", "ind.minGapTicks=Min Gap (Ticks)"),
        num("minHigherTimeframeLookback", "ind.minHtfDepth=Min HTF Depth"),
        check("showHigherTimeframes", "ind.showHtf=Show HTF", { absentOn: true }),
        HTF("show", "showHigherTimeframes"),
        check("showInvalidatedFVG", "ind.showInvalidated=Show Invalidated"),
        check("showLabels", "ind.showLabels=Show Labels"),
        colors(["bullishColor", "ind.bullish=Bullish"], ["bearishColor", "ind.bearish=Bearish"]),
        num("borderWidth", "ind.borderWidth=Border Width"),
        color("borderColor", "ind.borderColor=Border Color"),
        num("labelFontSize", "ind.labelSize=Label Size"),
        num("textMargin", "ind.textMargin=Text Margin"),
        colors(["labelColor", "ind.label=Label"], ["labelBackgroundColor", "ind.background=Background"], ["labelBorderColor", "ind.border=Border"]),
        check("showTextBackground", "ind.labelBackground=Label Background"),
        check("showTextBorder", "ind.labelBorder=Label Border"),
        check("unifiedStyle", "ind.unifiedStyle=Unified style"),
        check("showMidline", "ind.showMidline=0.5 dashed midline"),
        color("midlineColor", "ind.midlineColor=Midline color", isOn("showMidline")),
      ]),
      section("ind.alertsSection=Alerts", [check("alertHigherTimeframes", "ind.alertHtf=Alert HTF", { absentOn: true }), HTF("alert", "alertHigherTimeframes")]),
      ALERTS,
      section(
        "ind.htfColors=HTF colors (Bull/Bear)",
        (["15M", "1H", "4H", "D", "W"] as const).map((tf) => {
          const f = tf === "D" ? "Daily" : tf === "W" ? "Weekly" : tf;
          return colors([`bullish${f}Color`, `=Bull ${tf}`], [`bearish${f}Color`, `=Bear ${tf}`]);
        }),
        (r) => r.unifiedStyle !== true && r.showHigherTimeframes !== false,
      ),
    ],
  },
  marketStructure: {
    minWidth: 260,
    items: [
      section("ind.ms.title=Market Structure", [num("swingLength", "ind.ms.swingLength=Swing length", { c: atLeast(1) }), sel("breakDetection", "ind.ms.breakDetection=Break detection", BREAK)]),
      section("ind.ms.bosSection=BOS (Break of Structure)", msGroup("bos", "ind.ms.showBos=Show BOS")),
      section("ind.ms.chochSection=CHoCH (Change of Character)", msGroup("choch", "ind.ms.showChoch=Show CHoCH")),
      section("ind.ms.swingSection=Swing Points (HH/HL/LH/LL)", [
        check("showSwingPoints", "ind.ms.showSwingPoints=Swing points"),
        { k: "colors", cols: [["swingBullColor", "ind.ms.bullColor=Bull color"], ["swingBearColor", "ind.ms.bearColor=Bear color"]], show: isOn("showSwingPoints") },
        num("swingDotSize", "ind.ms.dotSize=Dot size", { show: isOn("showSwingPoints") }),
        check("swingLabelShow", "ind.ms.swingLabels=HH/HL/LH/LL labels", { show: isOn("showSwingPoints") }),
      ]),
      section("ind.ms.zigzagSection=Zigzag", [
        check("showZigzag", "ind.ms.showZigzag=Zigzag"),
        color("zigzagColor", "ind.color=Color", isOn("showZigzag")),
        num("zigzagWidth", "ind.ms.lineWidth=Width", { show: isOn("showZigzag") }),
      ]),
      ALERTS,
    ],
  },
  orderBlocks: {
    minWidth: 260,
    items: [
      section("ind.ob.title=Order Blocks", [
        num("lookbackPeriod", "ind.ob.lookback=Lookback", { c: atLeast(3) }),
        num("minDisplacement", "ind.ob.minDisplacement=Min impulse body (ticks)", { c: atLeast(0) }),
        { k: "text", l: "ind.ob.minDisplacementHint=0 = any candle size", tone: "dim", show: (r) => r.minDisplacement === 0 },
        check("requireBos", "ind.ob.requireBos=Require BOS/CHoCH"),
        { k: "text", l: "ind.ob.requireBosHint=Requires Market Structure enabled", tone: "warn", show: (r, all) => r.requireBos === true && (all.marketStructure as Rec | undefined)?.enabled !== true },
        sel("breakDetection", "ind.ob.breakDetection=Break detection", BREAK),
        check("showInvalidated", "ind.ob.showInvalidated=Show invalidated"),
        check("showLabels", "ind.ob.showLabels=Labels"),
        check("showMidline", "ind.ob.showMidline=Midline"),
      ]),
      section("ind.color=Color", [
        colors(["bullishColor", "ind.ob.bullColor=Bullish color"], ["bearishColor", "ind.ob.bearColor=Bearish color"]),
        num("borderWidth", "ind.ob.borderWidth=Border width"),
        color("midlineColor", "ind.ob.midlineColor=Midline color", isOn("showMidline")),
        sel("midlineStyle", "ind.ms.lineStyle=Style", MS_STYLE, { show: isOn("showMidline") }),
      ]),
      section("ind.alertsBtn=Notifications", [num("alertDistance", "ind.ob.alertDist=Alert distance (ticks)", { c: atLeast(0) })]),
      ALERTS,
    ],
  },
  // the volume-profile form is its own component, mounted by the popover
  volumeProfile: { minWidth: 260, items: [{ k: "custom", id: "volumeProfile" }] },
  multipleHVN: {
    minWidth: 220,
    items: [
      check("enableSingleHVN", "ind.enableSingleHvn=Enable single HVN"),
      num("minTouchesForSingleHVN", "ind.minTouchesSingle=Min Touches (single HVN)", { show: isOn("enableSingleHVN") }),
      num("minHVNCount", "ind.minHvnCount=Min HVN Count"),
      num("maxBarsBetweenHVN", "ind.maxBarsBetween=Max Bars Between"),
      num("priceToleranceTicks", "ind.priceTolerance=Price Tolerance (Ticks)"),
      num("lookbackBars", "ind.depthBars=Depth (Bars)"),
      num("minVolume", "ind.minVolume=Min Volume"),
      num("minFootprintsAway", "ind.minDistanceEdge=Min Distance from Edge"),
      num("maxTouchesToBreakLine", "ind.maxTouchesBreak=Max Touches to Break"),
      check("showVPOC", "ind.showPoc=Show POC"),
      check("showLine", "ind.showLine=Show line"),
      check("enableGlow", "ind.glowEffect=Glow effect"),
      num("glowIntensity", "ind.glowIntensity=Glow Intensity", { show: isOn("enableGlow") }),
      num("glowLayers", "ind.glowLayers=Glow Layers", { show: isOn("enableGlow") }),
      num("hvnOpacity", "ind.hvnOpacity=HVN Opacity %"),
      sel("lineStyle", "ind.lineStyle=Line Style", STYLE3),
      num("borderWidth", "ind.borderWidth=Border Width"),
      num("lineWidth", "ind.lineWidth=Line Width"),
      colors(["hvnColor", "=HVN"], ["borderColor", "ind.border=Border"], ["lineColor", "ind.displayLine=Line"]),
      colors(["buyColor", "ind.buy=Buy"], ["sellColor", "ind.sell=Sell"]),
    ],
  },

  // ---- order flow
  absorptionAlpha: {
    minWidth: 220,
    items: [
      num("minCandleSizeTicks", "ind.minCandleSize=Min Candle Size (Ticks)"),
      num("minDeltaThreshold", "ind.minDelta=Min Delta", { c: atLeast(100) }),
      num("priceMovePercent", "ind.priceMovePercent=Price Move %", { step: 0.01 }),
      num("priceMoveTimeSeconds", "ind.priceMoveTime=Price Move Time (sec)", { step: 0.1 }),
      sel("searchLocation", "ind.search=Search", opts(["everywhere", "ind.everywhere=Everywhere"], ["body", "ind.bodyOnly=Body only"], ["shadow", "ind.shadowOnly=Shadow only"])),
      check("requireClusterGroup", "ind.clusterGroup=Cluster group"),
      num("clusterGroupSize", "ind.groupSize=Group Size", { show: isOn("requireClusterGroup") }),
      check("checkCloseRelativeToPOC", "ind.checkClosePoc=Check close vs POC"),
      check("checkVolumeLocation", "ind.checkVolumeLocation=Check volume location"),
      check("checkCandleDelta", "ind.checkCandleDelta=Check candle delta"),
      check("checkCandleDirection", "ind.checkCandleDirection=Check candle direction"),
      check("checkStackedImbalanceInShadow", "ind.checkSiShadow=Check stacked imbalance in shadow"),
      num("stackedImbalanceLevels", "ind.siLevels=SI Levels", { show: isOn("checkStackedImbalanceInShadow") }),
      num("stackedImbalanceRatio", "ind.siRatio=SI Ratio %", { absent: 300, show: isOn("checkStackedImbalanceInShadow") }),
      num("stackedImbalanceMinVolume", "ind.siMinVolume=SI Min Volume", { show: isOn("checkStackedImbalanceInShadow") }),
      num("tickSlippage", "ind.slippage=Slippage (Ticks)"),
      num("signalSize", "ind.iconSize=Icon Size", { step: 0.1 }),
      num("signalPenWidth", "ind.outlineThickness=Outline Thickness", { step: 0.1 }),
      check("showSignals", "ind.showSignals=Show signals"),
      num("signalOpacity", "ind.signalOpacity=Signal Opacity"),
      num("markerFillOpacity", "ind.fillOpacity=Fill (opacity 0-255)"),
      { k: "row", items: [color("markerBorderColor", "ind.frameColor=Frame Color"), num("markerBorderOpacity", "ind.frameOpacity=Frame (opacity 0-255)")] },
      check("showAbsorptionLines", "ind.showAbsorptionLines=Show absorption lines"),
      sel("absorptionLineStyle", "ind.lineVisual=Line Visual", LINE_VISUAL, { show: isOn("showAbsorptionLines") }),
      { k: "colors", cols: [["absorptionLineLongColor", "ind.longLine=Long Line"], ["absorptionLineShortColor", "ind.shortLine=Short Line"]], show: isOn("showAbsorptionLines") },
      num("absorptionLineWidth", "ind.lineWidth=Line Width", { show: isOn("showAbsorptionLines") }),
      num("absorptionLineOpacity", "ind.lineOpacity=Line Opacity", { show: isOn("showAbsorptionLines") }),
      num("maxTouchCount", "ind.maxTouches=Max Touches (0=∞)", { show: isOn("showAbsorptionLines") }),
      check("requireMultipleAbsorptions", "ind.requireAbsorptions=Require N absorptions", { show: isOn("showAbsorptionLines") }),
      num("minAbsorptionCount", "ind.minAbsorptions=Min Absorptions", { show: both(isOn("showAbsorptionLines"), isOn("requireMultipleAbsorptions")) }),
      sel("markerStyle", "ind.markerStyle=Marker Style", opts(["3d", "=3D Premium"], ["flat", "ind.flatClassic=Flat (classic)"])),
      sel("markerShape", "ind.markerShape=Marker Shape", opts(
        ["arrow", "=↑↓ Arrow (long↑ short↓)"], ["triangle", "=▲▼ Triangle (long↑ short↓)"], ["circle", "=● Circle"], ["square", "=■ Square"], ["diamond", "=◆ Diamond"],
        ["star", "=★ Star"], ["hexagon", "=⬡ Hexagon"], ["pentagon", "=⬠ Pentagon"], ["cross", "=✖ Cross"], ["plus", "=✚ Plus"],
      )),
      colors(["longColor", "ind.long=Long"], ["shortColor", "ind.short=Short"]),
      ALERTS,
    ],
  },
  deltaDivergence: {
    minWidth: 260,
    items: [
      section("ind.titleDeltaDivergence=Delta Divergence", [
        num("lookbackPeriod", "ind.depthBars=Depth (Bars)"),
        num("localExtremumPeriod", "ind.localExtremum=Local Extremum"),
        num("dotSize", "ind.dotSize=Dot Size"),
        colors(["bullishColor", "ind.bullish=Bullish"], ["bearishColor", "ind.bearish=Bearish"]),
      ]),
      ALERTS,
    ],
  },
  cvdDivergence: {
    minWidth: 260,
    items: [
      section("ind.titleCvdDivergence=CVD Divergence", [
        num("lookbackPeriod", "ind.depthBars=Depth (Bars)"),
        num("minDistanceBetweenPoints", "ind.minDistance=Min Distance"),
        sel("fractalSize", "ind.fractal=Fractal", opts(["3", "=3"], ["4", "=4"], ["5", "=5"]), { numeric: true }),
        sel("resetPeriod", "ind.reset=Reset", RESET),
        num("dotSize", "ind.dotSize=Dot Size"),
        check("showLines", "ind.showLines=Show Lines"),
        colors(["bullishColor", "ind.bullish=Bullish"], ["bearishColor", "ind.bearish=Bearish"]),
      ]),
      ALERTS,
    ],
  },
  orderflowsDivergence: {
    minWidth: 220,
    items: [
      num("lookbackPeriod", "ind.depthBars=Depth (Bars)"),
      num("localExtremumPeriod", "ind.localExtremum=Local Extremum"),
      num("symbolSize", "ind.symbolSize=Symbol Size"),
      num("lineThickness", "ind.linesThickness=Lines Thickness", { step: 0.1 }),
      check("showLines", "ind.showLines=Show Lines"),
      colors(["bullishColor", "ind.bullish=Bullish"], ["bearishColor", "ind.bearish=Bearish"]),
      ALERTS,
    ],
  },
  stackedImbalance: {
    minWidth: 220,
    items: [
      num("imbalanceRatio", "ind.imbalanceRatio=Imbalance Ratio", { step: 0.01 }),
      num("consecutiveLevels", "ind.consecutiveLevels=Consecutive Levels"),
      num("minVolume", "ind.minVolume=Min Volume"),
      num("lookbackDays", "ind.daysBack=Days Back"),
      sel("lineVisual", "ind.lineVisual=Line Visual", LINE_VISUAL),
      sel("lineStyle", "ind.lineStyle=Line Style", STYLE3),
      num("lineOpacity", "ind.opacityPercent=Opacity %"),
      num("minLineWidth", "ind.minThickness=Min Thickness", { step: 0.1 }),
      num("maxLineWidth", "ind.maxThickness=Max Thickness", { step: 0.1 }),
      num("volumeStep", "ind.volumeStep=Volume Step"),
      check("enableGlow", "ind.glow=Glow"),
      num("glowIntensity", "ind.glowIntensity=Glow Intensity", { show: isOn("enableGlow") }),
      num("glowLayers", "ind.glowLayers=Glow Layers", { show: isOn("enableGlow") }),
      check("hideCrossedLines", "ind.hideCrossedLines=Hide Crossed Lines"),
      check("ignoreZeroValues", "ind.ignoreZeroValues=Ignore zero values"),
      check("showVolumeLabel", "ind.showVolumeLabel=Show volume label"),
      ALERTS,
      num("labelFontSize", "ind.labelSize=Label Size"),
      color("labelColor", "ind.labelColor=Label Color"),
      colors(["buyColor", "ind.buy=Buy"], ["sellColor", "ind.sell=Sell"]),
    ],
  },
  unfinishedBusiness: {
    minWidth: 240,
    items: [
      sel("auctionTypeToShow", "ind.auctionType=Auction type", opts(["unfinished", "ind.unfinished=Unfinished"], ["finished", "ind.finished=Finished"])),
      { k: "row", items: [num("minClusterCount", "ind.minClusters=Min Clusters"), num("maxBarsBetweenClusters", "ind.maxBarsBetween=Max Bars Between")] },
      { k: "row", items: [num("lookbackBars", "ind.depthBars=Depth (Bars)"), num("barsToConfirmReversal", "ind.reversalBars=Reversal Bars")] },
      num("dotSize", "ind.dotSize=Dot Size"),
      colors(["maxColor", "ind.maxColor=Max Color"], ["minColor", "ind.minColor=Min Color"]),
      colors(["finishedMaxColor", "ind.finishedMaxColor=Finished Max"], ["finishedMinColor", "ind.finishedMinColor=Finished Min"]),
    ],
  },
  barStatistics: {
    minWidth: 200,
    items: [
      sel("grading", "ind.grading=Grading", opts(["individual", "ind.gradingIndividual=Individual"], ["daily", "ind.gradingDaily=Daily"], ["visible", "ind.gradingVisible=Visible Range"], ["whole", "ind.gradingWhole=Whole Chart"])),
      {
        k: "checks",
        cols: 1,
        items: [["showBuyVol", "ind.buyVol=Buy Vol"], ["showSellVol", "ind.sellVol=Sell Vol"], ["showTotalVol", "ind.totalVol=Total Vol"], ["showDeltaVol", "ind.deltaVol=Delta Vol"], ["showBuyTrades", "ind.buyTrades=Buy Trades"], ["showSellTrades", "ind.sellTrades=Sell Trades"]],
      },
      colors(["buyColor", "ind.buy=Buy"], ["sellColor", "ind.sell=Sell"]),
    ],
  },
  tradeCounter: { minWidth: 180, items: [colors(["buyColor", "ind.buy=Buy"], ["sellColor", "ind.sell=Sell"]), display("columns")] },
  obImbalance: {
    minWidth: 220,
    items: [
      { k: "custom", id: "obDepths" },
      { k: "text", l: "ind.obImbalanceInfo=Each depth = separate subchart below chart", tone: "dim" },
      colors(["upColor", "ind.bidUp=Bid (↑)"], ["downColor", "ind.askDown=Ask (↓)"]),
      display("columns"),
    ],
  },
  obDepthOverlay: {
    minWidth: 260,
    items: [
      num("opacityCap", "ind.obdOpacityCap=Opacity Cap", { step: 5, c: clampTo(0, 100), absent: 75 }),
      num("ratioMinBids", "ind.obdRatioMinBids=Min Ratio Bids", { step: 5, c: clampTo(0, 100), absent: 20 }),
      num("ratioMinAsks", "ind.obdRatioMinAsks=Min Ratio Asks", { step: 5, c: clampTo(0, 100), absent: 20 }),
      { k: "custom", id: "obdBands" },
    ],
  },
  diamondAlerts: {
    minWidth: 260,
    gap: 12,
    items: [
      check("enableSingleDiamond", "ind.diamondSingle=Single Diamond"),
      check("enableDoubleDiamond", "ind.diamondDouble=Double Diamond"),
      num("perpBidThreshold", "ind.diamondPerpBidThreshold=Perp Bid Threshold (%)", { step: 5, c: clampTo(0, 100) }),
      num("spotBidThreshold", "ind.diamondSpotBidThreshold=Spot Bid Threshold (%)", { step: 5, c: clampTo(0, 100) }),
      num("perpAskThreshold", "ind.diamondPerpAskThreshold=Perp Ask Threshold (%)", { step: 5, c: clampTo(0, 100) }),
      num("spotAskThreshold", "ind.diamondSpotAskThreshold=Spot Ask Threshold (%)", { step: 5, c: clampTo(0, 100) }),
      { k: "text", l: "ind.diamondPrimaryBand=Primary Band", tone: "dim" },
      { k: "row", items: [num("primaryFrom", "ind.diamondFrom=From %", { step: 0.5, c: clampTo(0, 25) }), num("primaryTo", "ind.diamondTo=To %", { step: 0.5, c: clampTo(0, 25) })] },
      { k: "text", l: "ind.diamondSecondaryBand=Secondary Band", tone: "dim" },
      { k: "row", items: [num("secondaryFrom", "ind.diamondFrom=From %", { step: 0.5, c: clampTo(0, 25) }), num("secondaryTo", "ind.diamondTo=To %", { step: 0.5, c: clampTo(0, 25) })] },
      { k: "custom", id: "separator" },
      color("longColor", "ind.diamondLongColor=Long Color"),
      color("shortColor", "ind.diamondShortColor=Short Color"),
      num("markerSize", "ind.diamondMarkerSize=Marker Size", { step: 1, c: clampTo(4, 40) }),
      num("markerOpacity", "ind.diamondMarkerOpacity=Marker Opacity (%)", { step: 5, c: clampTo(0, 100) }),
      ALERTS,
    ],
  },
  tradesFilter: {
    minWidth: 220,
    items: [
      num("priceLevelsCount", "ind.consecutiveLevels=Consecutive Levels"),
      num("minTradesFilter", "ind.minVolume=Min Volume"),
      check("useVolumeImbalance", "ind.volumeImbalance=Volume imbalance"),
      num("imbalancePercent", "ind.imbalancePercent=Imbalance %", { show: isOn("useVolumeImbalance") }),
      num("lookbackDays", "ind.daysBackAll=Days Back (0=all)"),
      num("tradesStep", "ind.tradesStep=Trades Step (glow)"),
      check("showTradesLabel", "ind.showTradesLabel=Show trades label"),
      num("labelFontSize", "ind.fontSize=Label Size", { show: isOn("showTradesLabel") }),
      color("labelColor", "ind.labelColor=Label Color", isOn("showTradesLabel")),
      check("enableGlow", "ind.glowEffect=Glow effect", { absentOn: true }),
      num("glowIntensity", "ind.glowIntensity=Glow Intensity", { show: notOff("enableGlow") }),
      num("glowLayers", "ind.glowLayers=Glow Layers", { show: notOff("enableGlow") }),
      sel("lineStyle", "ind.lineStyle=Line Style", STYLE3),
      num("lineOpacity", "ind.opacityPercent=Opacity %"),
      colors(["buyColor", "ind.buy=Buy"], ["sellColor", "ind.sell=Sell"], ["neutralColor", "ind.neutral=Neutral"]),
    ],
  },
  clouds: { minWidth: 220, gap: 8, items: [{ k: "custom", id: "cloudLayers" }, ALERTS] },
  domOnChart: {
    minWidth: 280,
    items: [
      ALERTS,
      section("ind.dom.title=DOM on Chart", [
        sel("displayMode", "ind.dom.displayMode=Display mode", opts(["histogram", "ind.dom.histogram=Histogram"], ["cluster", "ind.dom.cluster=Cluster"], ["area", "ind.dom.area=Area"])),
        { k: "checks", cols: 2, items: [["showBids", "ind.dom.showBids=Show Bids"], ["showAsks", "ind.dom.showAsks=Show Asks"]] },
        check("cumulative", "ind.dom.cumulative=Cumulative"),
        num("widthPercent", "ind.dom.widthPercent=Width (%)", { c: roundClamp(5, 60) }),
        num("depthLevels", "ind.dom.depthLevels=Depth levels", { c: roundClamp(10, 5000) }),
        num("groupStep", "ind.dom.groupStep=Tick grouping (0=auto)", { c: atLeast(0) }),
        num("opacity", "ind.dom.opacity=Opacity", { c: clampTo(0.05, 1) }),
        sel("volumeCurrency", "ind.dom.volumeCurrency=Volume units", opts(["BASE", "=BASE"], ["USDT", "=USDT"])),
      ]),
      section("ind.dom.colorsTitle=Colors & Gradient", [
        colors(["bidColor", "ind.dom.bidColor=Bid color"], ["askColor", "ind.dom.askColor=Ask color"]),
        check("useGradient", "ind.dom.useGradient=Gradient coloring"),
        { k: "colors", cols: [["bidGradientColor", "ind.dom.bidGradient=Bid gradient"], ["askGradientColor", "ind.dom.askGradient=Ask gradient"]], show: isOn("useGradient") },
      ]),
      section("ind.dom.labelsTitle=Labels", [
        check("showLabels", "ind.dom.showLabels=Show volume labels"),
        num("labelFontSize", "ind.dom.labelFontSize=Font size", { c: roundClamp(8, 16), show: isOn("showLabels") }),
        color("labelColor", "ind.dom.labelColor=Label color", isOn("showLabels")),
      ]),
      section("ind.dom.filterTitle=Filter", [
        num("filterMinVolume", "ind.dom.filterMin=Min volume", { c: atLeast(0) }),
        num("filterHighlightVolume", "ind.dom.filterHighlight=Highlight above", { c: atLeast(0) }),
        color("filterHighlightColor", "ind.dom.highlightColor=Highlight color", (r) => typeof r.filterHighlightVolume === "number" && r.filterHighlightVolume > 0),
      ]),
      section("ind.dom.advancedTitle=Advanced", [num("pollIntervalMs", "ind.dom.pollInterval=Poll interval (ms)", { c: roundClamp(250, 5000) })]),
    ],
  },

  // ---- metrics
  cvd: metric(220, [num("lineWidth", "ind.thickness=Thickness", { step: 0.1 }), color("color", "ind.color=Color")], "cvd", "line"),
  deltaVolume: metric(220, [POS_NEG], "deltaVolume", "columns"),
  netLongs: metric(240, [depthIndex, color("color", "ind.color=Color")], "netLongs", "line"),
  netShorts: metric(240, [depthIndex, color("color", "ind.color=Color")], "netShorts", "line"),
  netLongsShorts: metric(240, [depthIndex, colors(["longColor", "ind.long=Long"], ["shortColor", "ind.short=Short"], ["neutralColor", "ind.neutral=Neutral"])], "netLongsShorts", "line"),
  fundingRate: metric(
    240,
    [num("lineWidth", "ind.lineThickness=Line Thickness", { step: 0.1, c: atLeast(0.5) }), colors(["positiveColor", "ind.growth=Growth"], ["negativeColor", "ind.decline=Decline"])],
    "fundingRate",
    "line",
  ),
  volumeRatio: metric(220, [POS_NEG], "volumeRatio", "columns"),
  tradeCountRatio: metric(220, [POS_NEG], "tradeCountRatio", "columns"),
  marketOrderAvgSize: metric(220, [color("color", "ind.color=Color")], "marketOrderAvgSize", "line"),
  participationRatio: metric(220, [POS_NEG], "participationRatio", "columns"),
  transferOfContracts: metric(220, [color("color", "ind.color=Color")], "transferOfContracts", "columns"),
  whaleRetailDelta: metric(220, [sel("period", "ind.period=Period", PERIODS, { minW: 80 }), POS_NEG], "whaleRetailDelta", "columns"),
  liquidations: {
    minWidth: 260,
    items: [
      section("ind.titleLiquidations=Liquidations", [
        sel("mode", "ind.mode=Mode", opts(["volume", "ind.volume=Volume"], ["count", "ind.countMode=Count"])),
        num("minValue", "ind.minValue=Min Value", { c: atLeast(0) }),
        colors(["longColor", "ind.long=Long"], ["shortColor", "ind.short=Short"]),
        ...subChartDisplayItems("liquidations", "columns"),
      ]),
    ],
  },
  openInterest: metric(
    240,
    [
      sel("mode", "ind.display=Display", opts(["line", "ind.line=Line"], ["columns", "ind.columns=Columns"])),
      num("lineWidth", "ind.lineWidth=Line Width", { step: 0.1, c: atLeast(0.5) }),
      color("lineColor", "ind.color=Color"),
    ],
    "openInterest",
    "line",
  ),
  activeBuySellVolume: {
    minWidth: 240,
    items: [
      num("calculationPeriod", "ind.period=Period"),
      num("stdDevMultiplier", "ind.stddevMultiplier=StdDev Multiplier", { step: 0.1 }),
      num("minVolumeThreshold", "ind.minVolume=Min Volume", { step: 0.01 }),
      sel("displayMode", "ind.display=Display", opts(["columns", "ind.displayColumns=Columns"], ["line", "ind.displayLine=Line"], ["candles", "ind.displayCandles=Candles"]), { minW: 100 }),
      check("highlightAnomalies", "ind.highlightAnomalies=Highlight Anomalies", { absentOn: true }),
      num("anomalyThreshold", "ind.anomaly.volSpike=Volume spike threshold (×σ)", {
        step: 0.1,
        indent: true,
        absent: (r) => (typeof r.stdDevMultiplier === "number" ? r.stdDevMultiplier : 2.5),
        show: notOff("highlightAnomalies"),
      }),
      num("anomalyPeriod", "ind.anomaly.avgWindow=Averaging window (bars)", {
        indent: true,
        absent: (r) => (typeof r.calculationPeriod === "number" ? r.calculationPeriod : 50),
        show: notOff("highlightAnomalies"),
      }),
      check("enableGlow", "ind.glowEffect=Glow effect", { absentOn: true }),
      check("gradientIntensity", "ind.gradientIntensity=Gradient Intensity", { absentOn: true }),
      num("minOpacity", "ind.minOpacity=Min Opacity", { step: 0.05, c: clampTo(0, 1), absent: 0.25, indent: true, show: notOff("gradientIntensity") }),
      num("barWidth", "ind.barWidth=Bar Width", { step: 0.05, c: clampTo(0.1, 1), absent: 0.7, indent: true, show: notOff("gradientIntensity") }),
      colors(["buyColor", "ind.buyColor=Buy"], ["sellColor", "ind.sellColor=Sell"]),
      colors(["anomalyBuyColor", "ind.anomalyBuyColor=Anomaly Buy"], ["anomalySellColor", "ind.anomalySellColor=Anomaly Sell"]),
    ],
  },
  anchoredCvd: anchored("anchoredCvd"),
  anchoredOi: anchored("anchoredOi"),
  longShortRatio: {
    minWidth: 220,
    items: [
      sel("period", "ind.period=Period", PERIODS, { minW: 80 }),
      check("showGlobal", "=Global", { absentOn: true }),
      color("globalColor", ""),
      check("showTopPosition", "=Top Position", { absentOn: true }),
      color("topPositionColor", ""),
      check("showTopAccount", "=Top Account", { absentOn: true }),
      color("topAccountColor", ""),
      num("lineWidth", "=Line Width", { step: 0.5, c: clampTo(0.5, 5) }),
      check("enableGlow", "ind.glowEffect=Glow effect", { absentOn: true }),
    ],
  },
  enhancedLiquidations: metric(
    220,
    [
      colors(["longColor", "=Long"], ["shortColor", "=Short"]),
      sel("mode", "=Mode", opts(["volume", "=Volume (USD)"], ["count", "=Count"])),
      sel("minBucket", "=Min Bucket", opts(["0", "=All"], ["1", "=1K+"], ["2", "=10K+"], ["3", "=50K+"], ["4", "=100K+"], ["5", "=500K+"], ["6", "=1M+"]), { numeric: true }),
    ],
    "enhancedLiquidations",
    "columns",
  ),
  liqLevels: {
    minWidth: 300,
    gap: 12,
    items: [
      ALERTS,
      {
        k: "row",
        items: [
          sel("displayMode", "ind.displayMode=Display Mode", opts(["lines", "ind.lines=Lines"], ["heatmap", "ind.heatmap=Heatmap"]), { minW: 96 }),
          sel("lineVisual", "=Visual", lineVisualOptions, { minW: 96 }),
        ],
      },
      { k: "custom", id: "liqTiers" },
      { k: "text", l: "ind.leverageRanges=Leverage Ranges", tone: "dim" },
      { k: "row", items: [{ k: "text", l: "=Low" }, num("leverageLowFrom", "", { step: 1, c: roundAtLeast(1) }), num("leverageLowTo", "", { step: 1, c: upperOf("leverageLowFrom") })] },
      { k: "row", items: [{ k: "text", l: "=Med" }, num("leverageMediumFrom", "", { step: 5, c: roundAtLeast(1) }), num("leverageMediumTo", "", { step: 5, c: upperOf("leverageMediumFrom") })] },
      { k: "row", items: [{ k: "text", l: "=High" }, num("leverageHighFrom", "", { step: 10, c: roundAtLeast(1) }), num("leverageHighTo", "", { step: 10, c: upperOf("leverageHighFrom") })] },
      { k: "text", l: "indSettings.sizeTiers=Size Tiers (by OI volume)", tone: "dim" },
      { k: "checks", items: [["showSizeTier1", "indSettings.tierSmall=T1 (small)"], ["showSizeTier2", "indSettings.tierMedium=T2 (medium)"], ["showSizeTier3", "indSettings.tierLarge=T3 (large)"]] },
      check("volumeGradation", "indSettings.volumeGradation=Volume gradation (brightness + width)"),
      num("opacity", "ind.opacity=Opacity", { step: 5, c: clampTo(5, 100) }),
      check("enableGlow", "indSettings.glow=Glow", { show: (r) => r.lineVisual === "flat" }),
      {
        k: "row",
        show: (r) => r.lineVisual === "flat" && r.enableGlow === true,
        items: [num("glowIntensity", "indSettings.intensity=Intensity", { step: 10, c: clampTo(1, 255) }), num("glowLayers", "indSettings.layers=Layers", { step: 1, c: roundClamp(0, 3) })],
      },
      num("lookbackBars", "ind.lookbackBars=Lookback (Bars)", { step: 10, c: roundAtLeast(0) }),
      num("heatmapOpacity", "ind.heatmapOpacity=Heatmap Opacity", { step: 0.05, c: clampTo(0.05, 1), show: (r) => r.displayMode === "heatmap" }),
    ],
  },
};

/** The leverage tiers of the `liqLevels` form: label, field prefix pairs. */
export const LIQ_TIERS = [
  { label: "Low", longShow: "showLongsLow", shortShow: "showShortsLow", longColor: "lowLongColor", shortColor: "lowShortColor", width: "lowWidth", dash: "lowDash", from: "leverageLowFrom", to: "leverageLowTo" },
  { label: "Medium", longShow: "showLongsMedium", shortShow: "showShortsMedium", longColor: "medLongColor", shortColor: "medShortColor", width: "medWidth", dash: "medDash", from: "leverageMediumFrom", to: "leverageMediumTo" },
  { label: "High", longShow: "showLongsHigh", shortShow: "showShortsHigh", longColor: "highLongColor", shortColor: "highShortColor", width: "highWidth", dash: "highDash", from: "leverageHighFrom", to: "leverageHighTo" },
] as const;

/** Every number row of a list of items, sections and rows opened. */
export function numberItems(items: readonly Item[]): Extract<Item, { k: "num" }>[] {
  return items.flatMap((it) => (it.k === "num" ? [it] : it.k === "section" || it.k === "row" ? numberItems(it.items) : []));
}

/** What a form stores when `n` is committed to `field` of `key` (a cloud layer's fields under "cloudLayer"). */
export function commitFor(key: string, field: string, n: number, record: Rec = {}): number | undefined {
  const items = key === "cloudLayer" ? cloudLayerItems : (formSpecs[key]?.items ?? []);
  const row = numberItems(items).find((it) => it.f === field);
  if (!row) throw new Error(`no number row ${key}.${field}`);
  return row.c ? row.c(n, record) : n;
}

/** The numeric rows each settings form offers, as (key, field) pairs. */
export const formKeys = (): string[] => Object.keys(formSpecs);

/** Stored depth list after a toggle of `depth`: the choices' order, no repeats, never empty. */
export function toggledDepths(current: unknown, depth: number, on: boolean): number[] {
  const list = Array.isArray(current) ? (current as unknown[]).filter((v): v is number => typeof v === "number") : [1, 2.5, 5, 10];
  const next = on ? [...list, depth] : list.filter((d) => d !== depth);
  const out = obImbalanceDepthChoices.filter((d) => next.includes(d));
  return out.length ? out : [1];
}

/** The shown name of a cloud layer: a generated title for empty or generic names. */
export function cloudLayerTitle(name: unknown, position: number, layerWord: string): string {
  const s = typeof name === "string" ? name : "";
  return s === "" || /^(слой|layer)\s*\d*$/i.test(s) ? `${layerWord} ${position}` : s;
}
