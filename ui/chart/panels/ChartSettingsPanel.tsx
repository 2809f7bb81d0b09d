// The settings panel of one chart tab: preset, tick multiplier, history, candle
// radius, the footprint cell settings, value filters and chart templates. Every
// control writes into the tab at once; the panel keeps no copy of the settings.

import { useEscapeClose } from "../../platform/widgets/useEscapeClose";
import { memo, useState } from "react";
import { X } from "lucide-react";
import type { TabConfig, TabTemplate } from "../../config/schema";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { ColorPicker } from "../../platform/widgets/ColorPicker";
import { Select } from "../../platform/widgets/Select";
import { SettingsSection } from "../../platform/widgets/SettingsSection";
import { CheckRow } from "../../platform/widgets/controls";
import { accentButtonClass, settingsButtonSmallClass, settingsInputClass, settingsLabelClass } from "../../platform/widgets/classes";
import { getChartPreset, getPresetCellFeatures, isCandlesPreset, type ChartVisualConfig, type ChartVisualPatch, type ClusterValueSettings, type ValueFilter } from "../presets/chartPresets";
import { NumberField, Row } from "./fields";
import {
  addFilter,
  changeFilter,
  CLUSTER_TYPE_PRESETS,
  deleteFilter,
  FILTER_AREAS,
  FILTER_DATA_TYPES,
  historyLimit,
  parseHexColorInput,
  presetFacts,
  settingsEntry as E,
} from "./panelModel";

export interface ChartSettingsPanelProps {
  open: boolean;
  onClose: () => void;
  tab: TabConfig;
  embedded?: boolean;
  presetId: string;
  onPresetChange: (id: string) => void;
  presetConfig: ChartVisualConfig;
  onPresetConfigChange: (patch: ChartVisualPatch) => void;
  onTabChange?: (patch: Partial<TabConfig>) => void;
  tabTemplates?: readonly TabTemplate[];
  onSaveTabTemplate?: (name: string) => void;
  onApplyTabTemplate?: (id: string) => void;
  onDeleteTabTemplate?: (id: string) => void;
}

const NO_TEMPLATES: readonly TabTemplate[] = [];
const PROPORTIONS = ["candle", "visible", "all", "day", "own"] as const;
const PROP_KEYS: Record<string, [string, string, string]> = {
  candle: ["chartSettings.propCurrentCandle", "chartSettings.leftCurrentCandle", "chartSettings.rightCurrentCandle"],
  visible: ["chartSettings.propVisible", "chartSettings.leftVisible", "chartSettings.rightVisible"],
  all: ["chartSettings.propAll", "chartSettings.leftAll", "chartSettings.rightAll"],
  day: ["chartSettings.propDay", "chartSettings.leftDay", "chartSettings.rightDay"],
  own: ["chartSettings.propOwn", "chartSettings.leftOwn", "chartSettings.rightOwn"],
};
const BORDER_TYPES = [
  { value: "none", label: "None" },
  { value: "box", label: "Box" },
  { value: "colored-box", label: "Colored Box" },
  { value: "candle", label: "Candle" },
  { value: "colored-candle", label: "Colored Candle" },
];

function FilterColor({ value, onChange, name }: { value: string; onChange: (c: string) => void; name: string }) {
  const shown = (value ?? "").toUpperCase();
  return (
    <div className="flex items-center gap-1.5">
      <input
        type="text"
        name={name}
        className={`${settingsInputClass} w-24 font-mono`}
        placeholder="#RRGGBB"
        value={shown}
        onChange={(e) => {
          const c = parseHexColorInput(e.target.value);
          if (c) onChange(c);
        }}
      />
      <ColorPicker value={value} onValueChange={(c) => onChange(c.toUpperCase())} className="h-7 w-8 rounded border border-[var(--border)] cursor-pointer" />
    </div>
  );
}

function Panel(p: ChartSettingsPanelProps) {
  const { t } = useI18n();
  const [templateName, setTemplateName] = useState("");
  const [selected, setSelected] = useState("");
  const { open, onClose } = p;
  useEscapeClose(open, onClose);
  if (!open) return null;

  const { tab, presetId, presetConfig: v } = p;
  const cv = v.clusterValues;
  const candles = isCandlesPreset(presetId);
  const facts = presetFacts(presetId, cv);
  const features = getPresetCellFeatures(presetId);
  const limit = historyLimit(tab.connectorId);
  const preset = getChartPreset(presetId);
  const setCv = (patch: Partial<ClusterValueSettings>) => p.onPresetConfigChange({ clusterValues: patch });
  const setRadius = (text: string) => p.onPresetConfigChange({ candleStyle: { ...v.candleStyle, cornerRadius: E.cornerRadius(text) } });
  const filters = v.valueFilters;
  const setFilters = (list: ValueFilter[]) => p.onPresetConfigChange({ valueFilters: list });
  const templates = (p.tabTemplates ?? NO_TEMPLATES).filter((x) => x.type === "chart");
  const hasTemplates = tab.type === "chart" && !!p.onSaveTabTemplate && !!p.onApplyTabTemplate && !!p.onDeleteTabTemplate;
  const pocOptions = [
    { value: "volume", label: t("chartSettings.byVolume") },
    { value: "delta", label: t("chartSettings.byDelta") },
    ...(facts.offersTrades ? [{ value: "trades", label: t("chartSettings.byTrades") }] : []),
  ];
  const pocShown = pocOptions.some((o) => o.value === cv.pocBasis) ? cv.pocBasis : "volume";
  const propOptions = (col: 0 | 1 | 2) => PROPORTIONS.map((x) => ({ value: x, label: t(PROP_KEYS[x][col]) }));
  const radiusField = <NumberField name="cornerRadius" value={v.candleStyle.cornerRadius} min={0} max={12} onChange={setRadius} />;
  const ownLeft = cv.proportionOwnValueLeft ?? cv.proportionOwnValue ?? 1000;
  const ownRight = cv.proportionOwnValueRight ?? cv.proportionOwnValue ?? 1000;

  return (
    <div className={`${p.embedded ? "absolute" : "fixed"} inset-0 chart-settings-backdrop`} style={{ zIndex: 100, background: "var(--overlay, rgba(0,0,0,0.45))" }} onMouseDown={onClose}>
      <div
        className="chart-settings-panel absolute right-0 top-0 h-full w-full overflow-y-auto border-l border-[var(--border)] bg-[var(--surface-elevated,var(--surface))] text-[var(--text)]"
        style={{ maxWidth: "28rem", animation: "slideInRight 160ms ease-out" }}
        onMouseDown={(e) => e.stopPropagation()}
        role="dialog"
        aria-label={t("chartSettings.title")}
      >
        <div className="sticky top-0 z-10 flex items-center justify-between border-b border-[var(--border)] bg-inherit px-4 py-3">
          <h2 className="text-[14px] font-semibold">{t("chartSettings.title")}</h2>
          <button type="button" className="chart-settings-close cursor-pointer rounded p-1 hover:bg-white/10" aria-label={t("common.close")} onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <div className="space-y-3 p-4">
          <SettingsSection title={t("chartSettings.general")}>
            <div className="space-y-1">
              <span className={settingsLabelClass}>{candles ? t("chartSettings.mode") : t("chartSettings.clusterType")}</span>
              <Select className="preset-select w-full" maxHeight={280} value={presetId} onChange={p.onPresetChange} options={CLUSTER_TYPE_PRESETS.map((x) => ({ value: x.id, label: t(x.labelKey) }))} />
              <p className="preset-description text-[11px] text-[var(--text-dim)]">{preset ? t(preset.descKey) : ""}</p>
            </div>
          </SettingsSection>

          <SettingsSection title={t("chartSettings.generalChart")}>
            <Row label="Tick (×):">
              <NumberField name="tickSize" value={v.tickSize} min={0.1} max={500} step={0.1} onChange={(x) => p.onPresetConfigChange({ tickSize: E.tickSize(x) })} />
            </Row>
            {p.onTabChange && (
              <Row label={`${t("chartSettings.historyDays")} (1–${limit})`}>
                <NumberField
                  name="historyDays"
                  value={typeof tab.historyDays === "number" ? tab.historyDays : ""}
                  min={1}
                  max={limit}
                  placeholder={t("chartSettings.auto")}
                  onChange={(x) => p.onTabChange!({ historyDays: E.historyDays(x, limit) })}
                />
              </Row>
            )}
          </SettingsSection>

          {candles && (
            <SettingsSection title={t("chartSettings.candles")}>
              <Row label={t("chartSettings.cornerRadius")}>{radiusField}</Row>
            </SettingsSection>
          )}

          {!candles && (
            <SettingsSection title={t("chartSettings.presetSettings")}>
              <h4 className={settingsLabelClass}>{t("chartSettings.clusterValues")}</h4>
              <CheckRow name="showValues" label={t("chartSettings.showValues")} checked={cv.showValues} onChange={(on) => setCv({ showValues: on })} />
              <CheckRow name="minimizeValues" label={t("chartSettings.minimizeValues")} checked={cv.minimizeValues} onChange={(on) => setCv({ minimizeValues: on })} />
              <CheckRow name="showPoc" label={t("chartSettings.showPoc")} checked={(cv.showPoc ?? cv.showMaximum) !== false} onChange={(on) => setCv({ showPoc: on, showMaximum: on })} />
              <Row label={t("chartSettings.pocBy")}>
                <Select className="min-w-[170px]" maxHeight={160} value={pocShown} onChange={(x) => setCv({ pocBasis: x as ClusterValueSettings["pocBasis"] })} options={pocOptions} />
              </Row>
              <Row label={t("chartSettings.pocFrameWidth")}>
                <NumberField name="pocFrameWidth" value={cv.pocFrameWidth ?? 2} min={1} max={6} onChange={(x) => setCv({ pocFrameWidth: E.pocFrameWidth(x) })} />
              </Row>
              <Row label={t("chartSettings.fontWeight")}>
                <Select
                  maxHeight={180}
                  value={String(cv.fontWeight > 0 ? cv.fontWeight : 0)}
                  onChange={(x) => setCv({ fontWeight: E.fontWeight(x) })}
                  options={[
                    { value: "0", label: t("chartSettings.fontAuto") },
                    { value: "150", label: t("chartSettings.fontThin") },
                    { value: "500", label: t("chartSettings.fontMedium") },
                    { value: "800", label: t("chartSettings.fontBold") },
                  ]}
                />
              </Row>
              <Row label={t("chartSettings.textAlign")}>
                <Select
                  maxHeight={180}
                  value={cv.textAlign ?? "center"}
                  onChange={(x) => setCv({ textAlign: x as ClusterValueSettings["textAlign"] })}
                  options={[
                    { value: "left", label: t("chartSettings.alignLeft") },
                    { value: "center", label: t("chartSettings.alignCenter") },
                    { value: "right", label: t("chartSettings.alignRight") },
                  ]}
                />
              </Row>
              <Row label={t("chartSettings.minDisplayValue")}>
                <NumberField name="minValue" value={cv.minValue ?? 0} min={0} onChange={(x) => setCv({ minValue: E.minValue(x) })} />
              </Row>
              <Row label={t("chartSettings.minColorValue")}>
                <NumberField name="minColorValue" value={cv.minColorValue ?? 0} min={0} onChange={(x) => setCv({ minColorValue: E.minValue(x) })} />
              </Row>
              {!facts.tradeCount && (
                <Row label={t("chartSettings.volumeUnit")}>
                  <span className="text-[12px]">BTC (base)</span>
                </Row>
              )}
            </SettingsSection>
          )}

          {!candles && (
            <SettingsSection title={t("chartSettings.clusterParams")}>
              <h4 className={settingsLabelClass}>{t("chartSettings.cornerRadiusSection")}</h4>
              <Row label={t("chartSettings.radiusOff")}>{radiusField}</Row>

              {features.proportion && (
                <>
                  <h4 className={settingsLabelClass}>{t("chartSettings.proportionType")}</h4>
                  <Select className="proportion-type w-full" value={cv.proportionType ?? "candle"} onChange={(x) => setCv({ proportionType: x as ClusterValueSettings["proportionType"] })} options={propOptions(0)} />
                  {facts.twoColumn && (
                    <>
                      <Select className="proportion-left w-full" value={facts.left} onChange={(x) => setCv({ proportionTypeLeft: x as ClusterValueSettings["proportionType"] })} options={propOptions(1)} />
                      <Select className="proportion-right w-full" value={facts.right} onChange={(x) => setCv({ proportionTypeRight: x as ClusterValueSettings["proportionType"] })} options={propOptions(2)} />
                    </>
                  )}
                  {!facts.twoColumn && cv.proportionType === "own" && (
                    <Row label={t("chartSettings.maxValueBase")}>
                      <NumberField name="proportionOwnValue" value={cv.proportionOwnValue ?? 1000} min={1} onChange={(x) => setCv({ proportionOwnValue: E.ownValue(x) })} />
                    </Row>
                  )}
                  {facts.leftOwn && (
                    <div className="grid grid-cols-2 gap-2">
                      <label className="space-y-1">
                        <span className={settingsLabelClass}>{t("chartSettings.leftOwnProfile")}</span>
                        <NumberField name="proportionOwnValueLeft" className="w-full" value={ownLeft} min={1} onChange={(x) => setCv({ proportionOwnValueLeft: E.ownValue(x) })} />
                      </label>
                      <label className="space-y-1">
                        <span className={settingsLabelClass}>{t("chartSettings.leftOwnColor")}</span>
                        <NumberField name="colorOwnValueLeft" className="w-full" value={cv.colorOwnValueLeft ?? ownLeft} min={1} onChange={(x) => setCv({ colorOwnValueLeft: E.ownValue(x) })} />
                      </label>
                    </div>
                  )}
                  {facts.rightOwn && (
                    <div className="grid grid-cols-2 gap-2">
                      <label className="space-y-1">
                        <span className={settingsLabelClass}>{t("chartSettings.rightOwnProfile")}</span>
                        <NumberField name="proportionOwnValueRight" className="w-full" value={ownRight} min={1} onChange={(x) => setCv({ proportionOwnValueRight: E.ownValue(x) })} />
                      </label>
                      <label className="space-y-1">
                        <span className={settingsLabelClass}>{t("chartSettings.rightOwnColor")}</span>
                        <NumberField name="colorOwnValueRight" className="w-full" value={cv.colorOwnValueRight ?? ownRight} min={1} onChange={(x) => setCv({ colorOwnValueRight: E.ownValue(x) })} />
                      </label>
                    </div>
                  )}
                  {facts.hasDelta && !facts.twoColumn && (
                    <Row label={t("chartSettings.maxDeltaColor")}>
                      <NumberField name="deltaOwnValue" value={cv.deltaOwnValue ?? 1000} min={1} onChange={(x) => setCv({ deltaOwnValue: E.ownValue(x) })} />
                    </Row>
                  )}
                </>
              )}

              {features.imbalance && (
                <>
                  <h4 className={settingsLabelClass}>Bid × Ask Imbalance</h4>
                  <Row label={t("chartSettings.imbalanceThreshold")}>
                    <NumberField name="imbalanceRatio" value={cv.imbalanceRatio ?? 1.5} min={1.1} max={5} step={0.1} onChange={(x) => setCv({ imbalanceRatio: E.imbalanceRatio(x) })} />
                  </Row>
                  <CheckRow name="useTradeImbalance" label={t("chartSettings.tradeImbalance")} checked={cv.useTradeImbalance === true} onChange={(on) => setCv({ useTradeImbalance: on })} />
                </>
              )}

              {features.border && (
                <>
                  <h4 className={settingsLabelClass}>{t("chartSettings.border")}</h4>
                  <Select className="border-type w-full" value={cv.borderType ?? "box"} onChange={(x) => setCv({ borderType: x as ClusterValueSettings["borderType"] })} options={BORDER_TYPES} />
                  <Row label={t("chartSettings.borderWidth")}>
                    <NumberField name="borderWidth" value={cv.borderWidth ?? 1} min={0} max={6} step={0.5} onChange={(x) => setCv({ borderWidth: E.borderWidth(x) })} />
                  </Row>
                  <CheckRow name="showDirMarker" label={t("chartSettings.dirMarker")} checked={cv.showDirMarker === true} onChange={(on) => setCv({ showDirMarker: on })} />
                  <Row label={t("chartSettings.markerWidth")}>
                    <NumberField name="dirMarkerWidth" value={cv.dirMarkerWidth ?? 2} min={1} max={8} onChange={(x) => setCv({ dirMarkerWidth: E.dirMarkerWidth(x) })} />
                  </Row>
                </>
              )}

              {features.background && (
                <>
                  <h4 className={settingsLabelClass}>{t("chartSettings.background")}</h4>
                  <Select
                    className="cell-type w-full"
                    value={cv.cellType ?? "no-offset"}
                    onChange={(x) => setCv({ cellType: x as ClusterValueSettings["cellType"] })}
                    options={[
                      { value: "no-offset", label: t("chartSettings.noOffset") },
                      { value: "offset", label: t("chartSettings.withOffset") },
                      { value: "border", label: t("chartSettings.withBorder") },
                    ]}
                  />
                  <CheckRow name="showValueArea" label="Value Area" checked={cv.showValueArea === true} onChange={(on) => setCv({ showValueArea: on })} />
                </>
              )}
            </SettingsSection>
          )}

          {!candles && (
            <SettingsSection title={t("chartSettings.filters")}>
              <div className="flex justify-end">
                <button type="button" className="add-filter cursor-pointer text-[12px] text-[var(--accent)] hover:underline" onClick={() => setFilters(addFilter(filters))}>
                  {t("chartSettings.addFilter")}
                </button>
              </div>
              {filters.map((f, i) => (
                <div key={f.id ?? i} className="value-filter space-y-2 rounded border border-[var(--border)] p-2" data-filter-index={i}>
                  <div className="flex items-center justify-between">
                    <span className="text-[12px] font-medium">{`${t("chartSettings.filter")} ${i + 1}`}</span>
                    <button type="button" className="delete-filter cursor-pointer text-[11px] text-red-400 hover:underline" onClick={() => setFilters(deleteFilter(filters, i))}>
                      {t("common.delete")}
                    </button>
                  </div>
                  <Select className="w-full" value={f.dataType} onChange={(x) => setFilters(changeFilter(filters, i, { dataType: x as ValueFilter["dataType"] }))} options={FILTER_DATA_TYPES} />
                  <Row label={t("chartSettings.filterArea")}>
                    <Select
                      className="min-w-[140px]"
                      value={f.filterMode ?? "everywhere"}
                      onChange={(x) => setFilters(changeFilter(filters, i, { filterMode: x as ValueFilter["filterMode"] }))}
                      options={FILTER_AREAS.map((a) => ({ value: a.value, label: t(a.key) }))}
                    />
                  </Row>
                  <Row label={t("chartSettings.min")}>
                    <NumberField name={`filterMin-${i}`} value={Number.isFinite(f.minValue) ? f.minValue : ""} placeholder="-∞" onChange={(x) => setFilters(changeFilter(filters, i, { minValue: E.filterBound(x, -Infinity) }))} />
                  </Row>
                  <Row label={t("chartSettings.max")}>
                    <NumberField name={`filterMax-${i}`} value={Number.isFinite(f.maxValue) ? f.maxValue : ""} placeholder="∞" onChange={(x) => setFilters(changeFilter(filters, i, { maxValue: E.filterBound(x, Infinity) }))} />
                  </Row>
                  <Row label={t("chartSettings.bgColor")}>
                    <FilterColor name={`filterBg-${i}`} value={f.backgroundColor} onChange={(c) => setFilters(changeFilter(filters, i, { backgroundColor: c }))} />
                  </Row>
                  <Row label={t("chartSettings.textColor")}>
                    <FilterColor name={`filterText-${i}`} value={f.textColor} onChange={(c) => setFilters(changeFilter(filters, i, { textColor: c }))} />
                  </Row>
                </div>
              ))}
            </SettingsSection>
          )}

          {hasTemplates && (
            <SettingsSection title={t("chartSettings.chartTemplate")}>
              <p className="text-[11px] text-[var(--text-dim)]">{t("chartSettings.templateDescription")}</p>
              <div className="flex gap-2">
                <input
                  type="text"
                  name="templateName"
                  className={`${settingsInputClass} flex-1`}
                  placeholder={t("chartSettings.templateName")}
                  value={templateName}
                  onChange={(e) => setTemplateName(e.target.value)}
                />
                <button
                  type="button"
                  className={`save-template ${accentButtonClass}`}
                  onClick={() => {
                    const name = templateName.trim();
                    if (!name) return;
                    p.onSaveTabTemplate!(name);
                    setTemplateName("");
                  }}
                >
                  {t("common.save")}
                </button>
              </div>
              <div className="flex items-center gap-2">
                <Select
                  className="template-select flex-1"
                  maxHeight={180}
                  value={selected}
                  onChange={setSelected}
                  options={[{ value: "", label: t("chartSettings.selectTemplate") }, ...templates.map((x) => ({ value: x.id, label: x.name }))]}
                />
                <button type="button" className={`apply-template ${settingsButtonSmallClass}`} disabled={!selected} onClick={() => p.onApplyTabTemplate!(selected)}>
                  {t("chartSettings.apply")}
                </button>
                <button
                  type="button"
                  className={`delete-template ${settingsButtonSmallClass}`}
                  disabled={!selected}
                  onClick={() => {
                    p.onDeleteTabTemplate!(selected);
                    setSelected("");
                  }}
                >
                  {t("common.delete")}
                </button>
              </div>
            </SettingsSection>
          )}
        </div>
      </div>
    </div>
  );
}

export const ChartSettingsPanel = memo(Panel);
