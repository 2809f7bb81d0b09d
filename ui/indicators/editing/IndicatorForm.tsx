// The one generic settings form: it draws the item table of an indicator key over
// that key's record and writes each change through the caller's change rule.

import { type ReactNode } from "react";
import { ChevronDown, X } from "lucide-react";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { Select } from "../../platform/widgets/Select";
import { ColorPicker } from "../../platform/widgets/ColorPicker";
import { SettingsSection } from "../../platform/widgets/SettingsSection";
import { newCloudLayer } from "../catalogue";
import { NumberField } from "./NumberField";
import { IndicatorAlertsButton } from "./IndicatorAlertsButton";
import {
  cloudLayerItems,
  cloudLayerTitle,
  formSpecs,
  LIQ_TIERS,
  lineStyleOptions,
  obImbalanceDepthChoices,
  subChartDisplayItems,
  toggledDepths,
  type Item,
  type Rec,
} from "./formSpecs";

type T = (key: string) => string;

/** "key=English": the translation, else the English text; "=text" is fixed. */
export function labelText(t: T, spec: string): string {
  const i = spec.indexOf("=");
  const key = i < 0 ? spec : spec.slice(0, i);
  const en = i < 0 ? spec : spec.slice(i + 1);
  if (key === "") return en;
  const v = t(key);
  return v === key ? en : v;
}

export interface FormContext {
  indicatorKey: string;
  record: Rec;
  all: Rec;
  /** Sets fields of the record; an undefined value removes the field. */
  write: (patch: Rec) => void;
  alerts: { open: string | null; toggle: (key: string) => void };
  layer: { expanded: number | null; setExpanded: (i: number | null) => void };
  renderVolumeProfile?: () => ReactNode;
}

// literal class names, so that the style build finds them
const MIN_W: Record<number, string> = { 70: "min-w-[70px]", 80: "min-w-[80px]", 96: "min-w-[96px]", 100: "min-w-[100px]" };
const LABEL_ROW = "flex items-center justify-between gap-3 text-[14px]";
const DIM = "text-[var(--text-dim)]";

function Label({ text, indent, children }: { text: string; indent?: boolean; children: ReactNode }) {
  return (
    <label className={LABEL_ROW} style={indent ? { paddingLeft: 16, fontSize: 12 } : undefined}>
      <span className={DIM}>{text}</span>
      {children}
    </label>
  );
}

function numValue(v: unknown, absent: number | ((r: Rec) => number) | undefined, r: Rec): number {
  if (typeof v === "number" && Number.isFinite(v)) return v;
  if (typeof absent === "function") return absent(r);
  return absent ?? 0;
}

function withoutUndefined(record: Rec, patch: Rec): Rec {
  const out: Rec = { ...record, ...patch };
  for (const [k, v] of Object.entries(patch)) if (v === undefined) delete out[k];
  return out;
}

export function renderItems(items: readonly Item[], cx: FormContext, t: T, prefix = ""): ReactNode[] {
  const r = cx.record;
  return items.map((it, i) => {
    const key = `${prefix}${i}`;
    if ("show" in it && it.show && !it.show(r, cx.all)) return null;
    switch (it.k) {
      case "num": {
        const field = (
          <NumberField
            name={it.f}
            value={numValue(r[it.f], it.absent, r)}
            step={it.step ?? "any"}
            min={it.bounds?.[0]}
            max={it.bounds?.[1]}
            onChange={(n) => cx.write({ [it.f]: it.c ? it.c(n, r) : n })}
          />
        );
        return it.l === "" ? <span key={key}>{field}</span> : <Label key={key} text={labelText(t, it.l)} indent={it.indent}>{field}</Label>;
      }
      case "check":
        return (
          <label key={key} className={`flex cursor-pointer items-center gap-2 text-[14px] ${DIM}`}>
            <input type="checkbox" name={it.f} checked={it.absentOn ? r[it.f] !== false : r[it.f] === true} onChange={(e) => cx.write({ [it.f]: e.target.checked })} />
            <span>{labelText(t, it.l)}</span>
          </label>
        );
      case "checks":
        return (
          <div key={key} className={it.cols ? "grid gap-1" : "flex flex-wrap gap-x-3 gap-y-1"} style={it.cols ? { gridTemplateColumns: `repeat(${it.cols}, minmax(0, 1fr))` } : undefined}>
            {it.items.map(([f, l]) => (
              <label key={f} className={`flex cursor-pointer items-center gap-1.5 text-[12px] ${DIM}`}>
                <input type="checkbox" name={f} checked={it.absentOn ? r[f] !== false : r[f] === true} onChange={(e) => cx.write({ [f]: e.target.checked })} />
                <span>{labelText(t, l)}</span>
              </label>
            ))}
          </div>
        );
      case "select": {
        const stored = r[it.f];
        const value = stored === undefined || stored === null ? (it.absentValue ?? "") : String(stored);
        return (
          <Label key={key} text={labelText(t, it.l)}>
            <Select
              value={value}
              options={it.o.map((o) => ({ value: o.value, label: labelText(t, o.label) }))}
              onChange={(v) => cx.write({ [it.f]: it.numeric ? Number(v) : v })}
              className={it.minW ? MIN_W[it.minW] : undefined}
            />
          </Label>
        );
      }
      case "color": {
        const picker = <ColorPicker value={typeof r[it.f] === "string" ? (r[it.f] as string) : "#000000"} onValueChange={(v) => cx.write({ [it.f]: v })} title={labelText(t, it.l || it.f)} />;
        return it.l === "" ? <div key={key}>{picker}</div> : <Label key={key} text={labelText(t, it.l)}>{picker}</Label>;
      }
      case "colors":
        return (
          <div key={key} className="grid gap-2" style={{ gridTemplateColumns: `repeat(${it.cols.length}, minmax(0, 1fr))` }}>
            {it.cols.map(([f, l]) => (
              <div key={f} className="flex flex-col gap-1">
                <span className={`text-[12px] ${DIM}`}>{labelText(t, l)}</span>
                <ColorPicker value={typeof r[f] === "string" ? (r[f] as string) : "#000000"} onValueChange={(v) => cx.write({ [f]: v })} title={labelText(t, l)} />
              </div>
            ))}
          </div>
        );
      case "text":
        return (
          <p key={key} className={it.tone === "warn" ? "text-[10px] text-yellow-400" : `text-[12px] ${DIM}`}>
            {it.tone === "warn" ? "⚠ " : ""}
            {labelText(t, it.l)}
          </p>
        );
      case "section":
        return (
          <SettingsSection key={key} title={labelText(t, it.title)}>
            <div className="flex flex-col gap-3">{renderItems(it.items, cx, t, `${key}.`)}</div>
          </SettingsSection>
        );
      case "row":
        return (
          <div key={key} className="flex flex-wrap items-center gap-2 text-[12px]">
            {renderItems(it.items, cx, t, `${key}.`)}
          </div>
        );
      case "display":
        return <div key={key} className="flex flex-col gap-3">{renderItems(subChartDisplayItems(cx.indicatorKey, it.mode), cx, t, `${key}.`)}</div>;
      case "alerts":
        return <IndicatorAlertsButton key={key} indicatorKey={cx.indicatorKey} record={r} open={cx.alerts.open === cx.indicatorKey} onToggle={() => cx.alerts.toggle(cx.indicatorKey)} />;
      case "custom":
        return <Custom key={key} id={it.id} cx={cx} t={t} />;
    }
  });
}

function Custom({ id, cx, t }: { id: string; cx: FormContext; t: T }) {
  const r = cx.record;
  switch (id) {
    case "volumeProfile":
      return <>{cx.renderVolumeProfile?.() ?? null}</>;
    case "separator":
      return <hr className="border-[var(--border)]" />;
    case "obDepths": {
      const depths = Array.isArray(r.depths) ? (r.depths as number[]) : [1, 2.5, 5, 10];
      return (
        <div className="flex flex-col gap-1">
          <span className={`text-[14px] ${DIM}`}>{labelText(t, "ind.depths=Depths (%)")}</span>
          <div className="grid grid-cols-2 gap-1">
            {obImbalanceDepthChoices.map((d) => (
              <label key={d} className={`flex items-center gap-1.5 text-[12px] ${DIM}`}>
                <input type="checkbox" checked={depths.includes(d)} onChange={(e) => cx.write({ depths: toggledDepths(r.depths, d, e.target.checked) })} />
                <span>{d}</span>
              </label>
            ))}
          </div>
        </div>
      );
    }
    case "obdBands": {
      const bands = Array.isArray(r.bands) ? (r.bands as Rec[]) : [];
      const set = (i: number, patch: Rec) => cx.write({ bands: bands.map((b, j) => (j === i ? { ...b, ...patch } : b)) });
      return (
        <div className="flex flex-col gap-1">
          <span className={`text-[14px] ${DIM}`}>{labelText(t, "ind.obdBands=Bands")}</span>
          {bands.map((b, i) => (
            <div key={i} className="flex items-center gap-2 text-[12px]">
              <span className="min-w-[60px]">{String(b.label ?? "")}</span>
              <label title="Bid" className="flex items-center gap-1">
                <input type="checkbox" checked={b.bidEnabled === true} onChange={(e) => set(i, { bidEnabled: e.target.checked })} />B
              </label>
              <ColorPicker value={String(b.bidColor ?? "#000000")} onValueChange={(v) => set(i, { bidColor: v })} />
              <label title="Ask" className="flex items-center gap-1">
                <input type="checkbox" checked={b.askEnabled === true} onChange={(e) => set(i, { askEnabled: e.target.checked })} />A
              </label>
              <ColorPicker value={String(b.askColor ?? "#000000")} onValueChange={(v) => set(i, { askColor: v })} />
            </div>
          ))}
        </div>
      );
    }
    case "liqTiers":
      return (
        <>
          {LIQ_TIERS.map((tier) => (
            <div key={tier.label} className="flex flex-col gap-1 rounded bg-[var(--bg-secondary)] p-2">
              <div className="flex items-center justify-between">
                <span className="text-[12px] font-medium">{tier.label}</span>
                <span className={`text-[10px] ${DIM}`}>{`${String(r[tier.from])}x–${String(r[tier.to])}x`}</span>
              </div>
              <div className="flex items-center gap-2 text-[12px]">
                <label className="flex items-center gap-1">
                  <input type="checkbox" checked={r[tier.longShow] === true} onChange={(e) => cx.write({ [tier.longShow]: e.target.checked })} />L
                </label>
                <ColorPicker className="h-5 w-8 rounded border border-[var(--border)]" value={String(r[tier.longColor] ?? "#000000")} onValueChange={(v) => cx.write({ [tier.longColor]: v })} />
                <label className="flex items-center gap-1">
                  <input type="checkbox" checked={r[tier.shortShow] === true} onChange={(e) => cx.write({ [tier.shortShow]: e.target.checked })} />S
                </label>
                <ColorPicker className="h-5 w-8 rounded border border-[var(--border)]" value={String(r[tier.shortColor] ?? "#000000")} onValueChange={(v) => cx.write({ [tier.shortColor]: v })} />
                <NumberField value={numValue(r[tier.width], 1, r)} step={0.5} onChange={(n) => cx.write({ [tier.width]: Math.max(0.5, n) })} className="h-6 w-[52px] rounded panel-input px-1 text-[12px]" />
                <Select compact value={String(r[tier.dash] ?? "solid")} options={lineStyleOptions.map((o) => ({ value: o.value, label: labelText(t, o.label) }))} onChange={(v) => cx.write({ [tier.dash]: v })} className="w-[64px]" />
              </div>
            </div>
          ))}
        </>
      );
    case "cloudTimes": {
      if (r.useTimeFilter !== true) return null;
      const time = (f: string, l: string) => (
        <label className="flex flex-col gap-1 text-[12px]">
          <span className={DIM}>{labelText(t, l)}</span>
          <input type="time" className="panel-input h-7 rounded px-2" value={String(r[f] ?? "00:00")} onChange={(e) => cx.write({ [f]: e.target.value || "00:00" })} />
        </label>
      );
      return <div className="grid grid-cols-2 gap-2">{time("startTime", "ind.start=Start")}{time("endTime", "ind.end=End")}</div>;
    }
    case "cloudGlow": {
      const v = typeof r.objectGlowIntensity === "number" ? r.objectGlowIntensity : 0;
      return (
        <Label text={labelText(t, "ind.glow=Glow")}>
          <span className="flex items-center gap-2">
            <input type="range" min={0} max={100} step={1} value={Math.round(v)} onChange={(e) => {
              const n = Number(e.target.value);
              cx.write({ objectGlowIntensity: Number.isFinite(n) ? Math.min(100, Math.max(0, n)) : 0 });
            }} />
            <span className="text-[12px]">{Math.round(v)}</span>
          </span>
        </Label>
      );
    }
    case "cloudLayers":
      return <CloudLayers cx={cx} t={t} />;
    default:
      return null;
  }
}

function CloudLayers({ cx, t }: { cx: FormContext; t: T }) {
  const layers = Array.isArray(cx.record.layers) ? (cx.record.layers as Rec[]) : [];
  const { expanded, setExpanded } = cx.layer;
  const setLayers = (next: Rec[]) => cx.write({ layers: next });
  const word = labelText(t, "ind.layer=Layer");
  return (
    <div className="flex flex-col gap-2">
      {layers.map((layer, i) => {
        const open = expanded === i;
        const lcx: FormContext = { ...cx, record: layer, write: (patch) => setLayers(layers.map((l, j) => (j === i ? withoutUndefined(l, patch) : l))) };
        return (
          <div key={i} className="rounded border border-[var(--border)]" data-cloud-layer={i}>
            <div className={`flex cursor-pointer items-center gap-2 px-2 py-1 ${open ? "bg-[var(--hover)]" : ""}`} onClick={() => setExpanded(open ? null : i)}>
              <span className="h-3 w-3 shrink-0 rounded-full" style={{ background: String(layer.objectBackColor ?? "#3b82f6") }} />
              <input
                className="min-w-0 flex-1 bg-transparent text-[13px] outline-none"
                value={cloudLayerTitle(layer.name, i + 1, word)}
                onClick={(e) => e.stopPropagation()}
                onChange={(e) => lcx.write({ name: e.target.value })}
              />
              <input type="checkbox" checked={layer.layerEnabled === true} onClick={(e) => e.stopPropagation()} onChange={(e) => lcx.write({ layerEnabled: e.target.checked })} />
              {layers.length > 1 && (
                <button
                  type="button"
                  className="app-icon-btn"
                  title={labelText(t, "ind.deleteLayer=Delete Layer")}
                  onClick={(e) => {
                    e.stopPropagation();
                    const next = layers.filter((_, j) => j !== i);
                    setLayers(next);
                    if (expanded !== null && expanded >= next.length) setExpanded(null);
                  }}
                >
                  <X size={14} />
                </button>
              )}
              <ChevronDown size={16} style={{ transform: open ? "rotate(180deg)" : undefined }} />
            </div>
            {open && <div className="flex flex-col gap-3 border-t border-[var(--border)] p-2">{renderItems(cloudLayerItems, lcx, t, `layer${i}.`)}</div>}
          </div>
        );
      })}
      {layers.length < 5 && (
        <button
          type="button"
          className="w-full rounded border border-dashed border-[var(--accent)] py-1 text-[12px] text-[var(--accent)]"
          onClick={() => {
            const layer = newCloudLayer(layers.length);
            if (layer) setLayers([...layers, layer as unknown as Rec]);
          }}
        >
          {labelText(t, "ind.addLayer=+ Add Layer")}
        </button>
      )}
    </div>
  );
}

/** The form of `key`, or "No settings". */
export function IndicatorForm(props: Omit<FormContext, "write"> & { onRecord: (record: Rec) => void }) {
  const { t } = useI18n();
  const spec = formSpecs[props.indicatorKey];
  if (!spec) return <div className="p-3 text-[14px] text-[var(--text-dim)]">No settings</div>;
  const cx: FormContext = { ...props, write: (patch) => props.onRecord(withoutUndefined(props.record, patch)) };
  return (
    <div className="flex flex-col p-3" style={{ gap: spec.gap ?? 16, minWidth: spec.minWidth }} data-indicator-form={props.indicatorKey}>
      {renderItems(spec.items, cx, t)}
    </div>
  );
}
