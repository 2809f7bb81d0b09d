// The side sheet with every setting of the selected shape, in sections chosen by its tool.
// Each change goes straight to the shape through the toolbar's operations.
import { NumberRow, sheetInputClass, sheetRowClass } from "./NumberRow";
import { createPortal } from "react-dom";
import { useState, type ReactNode } from "react";
import { useI18n } from "../platform/i18n/I18nProvider";
import { ColorPicker } from "../platform/widgets/ColorPicker";
import { Select } from "../platform/widgets/Select";
import { combineColorOpacity, splitColorOpacity } from "../platform/widgets/color";
import { EXTENSION_LEVELS, RETRACEMENT_LEVELS, WYCKOFF_TOOLS } from "./catalogue";
import { wyckoffEventLabels } from "./patterns";
import { VolumeProfileSettingsForm } from "./profiles/VolumeProfileSettingsForm";
import { inGroup, numberEntry } from "./shapeOps";
import type { DrawingSettings, DrawingShape, DrawingStyle } from "./types";

export interface ShapeOps {
  style: (patch: Partial<DrawingStyle>) => void;
  shape: (patch: Partial<DrawingShape>) => void;
  text: (text: string) => void;
  fibColor: (index: number, color: string) => void;
}

export interface ShapeSettingsPanelProps {
  shape: DrawingShape;
  settings: DrawingSettings;
  ops: ShapeOps;
  onClose: () => void;
  container: HTMLElement | null;
}

export const FIB_CANDIDATES: Record<string, number[]> = {
  fibRetracement: RETRACEMENT_LEVELS,
  fibExtension: [0, 0.236, 0.382, 0.5, 0.618, 0.786, 1, 1.272, 1.618, 2, 2.618, 3.618, 4.236],
};

/** The shape's current Fib level list. */
export function currentFibLevels(shape: DrawingShape): number[] {
  const custom = shape.style?.fibCustomLevels;
  if (Array.isArray(custom) && custom.length > 0) return custom;
  if (shape.type === "fibRetracement") return Array.isArray(shape.levels) && shape.levels.length > 0 ? shape.levels : RETRACEMENT_LEVELS;
  return EXTENSION_LEVELS;
}

/** The level list with `level` toggled; null when fewer than two levels would remain. */
export function toggleFibLevel(levels: number[], level: number): number[] | null {
  const next = levels.includes(level) ? levels.filter((l) => l !== level) : [...levels, level].sort((a, b) => a - b);
  return next.length >= 2 ? next : null;
}

/** The hidden Wyckoff events with `label` toggled; an empty list is stored as absent. */
export function toggleHiddenEvent(hidden: string[] | undefined, label: string): string[] | undefined {
  const cur = hidden ?? [];
  const next = cur.includes(label) ? cur.filter((l) => l !== label) : [...cur, label];
  return next.length > 0 ? next : undefined;
}

const row = sheetRowClass;
const input = sheetInputClass;

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="rounded-lg border border-[var(--panel-border)] p-3 space-y-2">
      <h3 className="text-[11px] font-semibold uppercase tracking-wide text-[var(--text-dim)]">{title}</h3>
      {children}
    </section>
  );
}

function Check({ label, checked, onChange, title }: { label: string; checked: boolean; onChange: (on: boolean) => void; title?: string }) {
  return (
    <label className={`${row} justify-start cursor-pointer`} title={title}>
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}


function Pick(p: { label: string; value: string; options: { value: string; label: string }[]; onChange: (v: string) => void }) {
  return (
    <div className={row}>
      <span>{p.label}</span>
      <Select compact value={p.value} options={p.options} onChange={p.onChange} />
    </div>
  );
}

function Colour(p: { label: string; value: string; onChange: (v: string) => void; title?: string }) {
  return (
    <div className={row}>
      <span>{p.label}</span>
      <ColorPicker className="w-10 h-7 rounded border border-[var(--border)] cursor-pointer" title={p.title ?? p.label} value={p.value} onValueChange={p.onChange} />
    </div>
  );
}

const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);

export function ShapeSettingsPanel({ shape, settings, ops, onClose, container }: ShapeSettingsPanelProps) {
  const { t } = useI18n();
  const st: DrawingStyle = shape.style ?? {};
  const type = shape.type;
  const styles = (long: boolean) =>
    (["solid", "dashed", "dotted", "dotdash"] as const).map((v) => ({
      value: v,
      label: t(`drawLayer.${long ? { solid: "solid", dashed: "dash", dotted: "dots", dotdash: "dashDot" }[v] : { solid: "solidShort", dashed: "dashShort", dotted: "dotsShort", dotdash: "dashDotShort" }[v]}`),
    }));
  const glow = num(st.glowIntensity, 0);
  const levels = currentFibLevels(shape);
  const isText = inGroup("text", type);
  const isIcon = inGroup("icon", type);
  const isPosition = type === "longPosition" || type === "shortPosition";
  const isRange = type === "priceRange" || type === "dateRange" || type === "datePriceRange";

  const body = (
    <div className="shape-settings-backdrop" style={{ position: "absolute", inset: 0, zIndex: 60, background: "rgba(0,0,0,0.35)" }} onMouseDown={onClose}>
      <div
        className="shape-settings-panel absolute right-0 top-0 h-full overflow-y-auto border-l border-[var(--panel-border)] bg-[var(--panel-bg,#1e222d)] p-4 space-y-3"
        style={{ width: 740, maxWidth: "94%" }}
        onMouseDown={(e) => e.stopPropagation()}
        onPointerDown={(e) => e.stopPropagation()}
      >
        <Card title={t("drawLayer.style")}>
          <Colour
            label={t("drawLayer.lineColor")}
            value={combineColorOpacity(st.stroke ?? settings.color, st.strokeOpacity)}
            onChange={(v) => {
              const c = splitColorOpacity(v);
              ops.style({ stroke: c.color, strokeOpacity: c.opacity });
            }}
          />
          {inGroup("fill", type) && (
            <Colour
              label={t("drawLayer.fillColor")}
              value={combineColorOpacity(st.fill ?? settings.fillColor, st.fillOpacity)}
              onChange={(v) => {
                const c = splitColorOpacity(v);
                ops.style({ fill: c.color, fillOpacity: c.opacity });
              }}
            />
          )}
          {inGroup("lineStyle", type) && <Pick label={t("drawLayer.lineStyle")} value={st.lineStyle ?? "solid"} options={styles(true)} onChange={(v) => ops.style({ lineStyle: v as DrawingStyle["lineStyle"] })} />}
          {inGroup("thickness", type) && (
            <NumberRow label={t("drawLayer.thickness")} name="lineWidth" value={num(st.lineWidth, num(settings.width, 1.5))} min={1} max={8} step={0.5} fallback={1} onValue={(v) => ops.style({ lineWidth: v })} />
          )}
          <label className={row}>
            <span>{t("drawLayer.glow")}</span>
            <span className="flex items-center gap-2">
              <input type="range" min={0} max={100} step={1} value={glow} onChange={(e) => ops.style({ glowIntensity: numberEntry(e.target.value, 0, 0, 100) })} />
              <span className="w-8 text-right">{Math.round(glow)}</span>
            </span>
          </label>
        </Card>
        <div className="border-t border-[var(--panel-border)]" />
        <Card title={t("drawLayer.general")}>
          <Check label={t("drawLayer.visibility")} checked={shape.visible !== false} onChange={(on) => ops.shape({ visible: on })} />
          <Check label={t("drawLayer.lock")} checked={shape.locked === true} onChange={(on) => ops.shape({ locked: on })} />
          <Check label={t("drawLayer.selection")} checked={st.disableSelection !== true} onChange={(on) => ops.style({ disableSelection: !on })} />
          {inGroup("statistics", type) && <Check label={t("drawLayer.stats")} checked={st.showStats === true} onChange={(on) => ops.style({ showStats: on })} />}
        </Card>
        {inGroup("alert", type) && (
          <Card title={t("drawLayer.alert")}>
            <Check label={t("drawLayer.enableAlert")} checked={st.alertEnabled === true} onChange={(on) => ops.style({ alertEnabled: on })} />
            <Pick
              label={t("drawLayer.condition")}
              value={(st.alertCondition as string) ?? "cross"}
              options={[
                { value: "cross", label: t("drawLayer.crossing") },
                { value: "above", label: t("drawLayer.priceAbove") },
                { value: "below", label: t("drawLayer.priceBelow") },
              ]}
              onChange={(v) => ops.style({ alertCondition: v })}
            />
            <Pick
              label={t("drawLayer.mode")}
              value={(st.alertMode as string) ?? "once"}
              options={[
                { value: "once", label: t("drawLayer.once") },
                { value: "repeat", label: t("drawLayer.repeating") },
              ]}
              onChange={(v) => ops.style({ alertMode: v })}
            />
            <Pick
              label={t("drawLayer.sound")}
              value={(st.alertSound as string) ?? "default"}
              options={["default", "bell", "chime", "digital", "soft", "tick"].map((v) => ({ value: v, label: t(`drawLayer.sound${v[0].toUpperCase()}${v.slice(1)}`) }))}
              onChange={(v) => ops.style({ alertSound: v })}
            />
          </Card>
        )}
        {inGroup("lineSection", type) && (
          <Card title={t("drawLayer.line")}>
            {inGroup("priceLabels", type) && <Check label={t("drawLayer.priceLabels")} checked={st.showPriceLabels === true} onChange={(on) => ops.style({ showPriceLabels: on })} />}
            {inGroup("centerPoint", type) && <Check label={t("drawLayer.centerPoint")} checked={st.showMiddlePoint === true} onChange={(on) => ops.style({ showMiddlePoint: on })} />}
            {inGroup("arrow", type) && (
              <>
                <Check label={t("drawLayer.arrowLeft")} checked={st.arrowLeft === true} onChange={(on) => ops.style({ arrowLeft: on })} />
                <Check label={t("drawLayer.arrowRight")} checked={st.arrowRight !== false} onChange={(on) => ops.style({ arrowRight: on })} />
                <Pick
                  label={t("drawLayer.arrowType")}
                  value={st.arrowStyle ?? "filled"}
                  options={[
                    { value: "filled", label: t("drawLayer.filled") },
                    { value: "open", label: t("drawLayer.outline") },
                    { value: "none", label: t("drawLayer.none") },
                  ]}
                  onChange={(v) => ops.style({ arrowStyle: v as DrawingStyle["arrowStyle"] })}
                />
              </>
            )}
            {inGroup("extend", type) && (
              <>
                <Check label={t("drawLayer.extendLeft")} checked={st.extendLeft === true} onChange={(on) => ops.style({ extendLeft: on })} />
                <Check label={t("drawLayer.extendRight")} checked={st.extendRight === true} onChange={(on) => ops.style({ extendRight: on })} />
              </>
            )}
          </Card>
        )}
        {isText && (
          <Card title={t("drawLayer.text")}>
            <Colour label={t("drawLayer.textColor")} value={st.textColor ?? st.stroke ?? settings.color} onChange={(v) => ops.style({ textColor: v })} />
            <label className={row}>
              <span>{t("drawLayer.text")}</span>
              <input type="text" className={`${input} w-64`} value={shape.text ?? ""} onChange={(e) => ops.text(e.target.value)} />
            </label>
            <NumberRow label={t("drawLayer.size")} title={t("drawLayer.textSize")} value={num(st.textSize, 13)} min={10} max={24} step={1} fallback={13} onValue={(v) => ops.style({ textSize: v })} />
            <Pick
              label={t("drawLayer.alignX")}
              value={st.textAlign ?? "left"}
              options={["left", "center", "right"].map((v) => ({ value: v, label: t(`drawLayer.${v}`) }))}
              onChange={(v) => ops.style({ textAlign: v as DrawingStyle["textAlign"] })}
            />
            <Pick
              label={t("drawLayer.alignY")}
              value={st.textVerticalAlign ?? "middle"}
              options={["top", "middle", "bottom"].map((v) => ({ value: v, label: t(`drawLayer.${v}`) }))}
              onChange={(v) => ops.style({ textVerticalAlign: v as DrawingStyle["textVerticalAlign"] })}
            />
          </Card>
        )}
        {isIcon && (
          <Card title={t("drawLayer.text")}>
            <NumberRow label={t("drawLayer.iconSize")} value={num(st.textSize, 16)} min={12} max={36} step={1} fallback={16} onValue={(v) => ops.style({ textSize: v })} />
          </Card>
        )}
        {inGroup("fib", type) && (
          <Card title="Fib">
            <Check label="Fib %" checked={st.showFibLabels !== false} onChange={(on) => ops.style({ showFibLabels: on })} />
            <Check label={t("drawLayer.reverse")} checked={st.fibReverse === true} onChange={(on) => ops.style({ fibReverse: on })} />
            <Check label={t("drawLayer.fill")} checked={st.fibBackgroundFill === true} onChange={(on) => ops.style({ fibBackgroundFill: on })} />
            <div className={`${row} flex-wrap justify-start`}>
              <span>{t("drawLayer.levels")}</span>
              {FIB_CANDIDATES[type].map((L) => (
                <label key={L} className="flex items-center gap-1">
                  <input
                    type="checkbox"
                    checked={levels.includes(L)}
                    onChange={() => {
                      const next = toggleFibLevel(levels, L);
                      if (next) ops.style({ fibCustomLevels: next });
                    }}
                  />
                  {L}
                </label>
              ))}
            </div>
            {levels.slice(0, 6).map((L, i) => (
              <Colour
                key={i}
                label={`${t("drawLayer.color")} ${L}`}
                title={`${t("drawLayer.levelColor")} ${L}`}
                value={st.fibLevelColors?.[i] ?? st.stroke ?? settings.color}
                onChange={(v) => ops.fibColor(i, v)}
              />
            ))}
          </Card>
        )}
        {type === "premiumDiscount" && (
          <Card title="Premium / Discount">
            <Colour label="Premium" value={(st.pdPremiumColor as string) || "#ef4444"} onChange={(v) => ops.style({ pdPremiumColor: v })} />
            <Colour label="Discount" value={(st.pdDiscountColor as string) || "#22c55e"} onChange={(v) => ops.style({ pdDiscountColor: v })} />
            <Colour label="OTE" value={(st.pdOteColor as string) || "#3b82f6"} onChange={(v) => ops.style({ pdOteColor: v })} />
            <Check label={t("drawLayer.reverse")} checked={st.fibReverse === true} onChange={(on) => ops.style({ fibReverse: on })} />
            <Check label={t("drawLayer.extendOte")} checked={st.pdExtendOte === true} onChange={(on) => ops.style({ pdExtendOte: on })} />
          </Card>
        )}
        {(type === "fixedRangeVolumeProfile" || type === "anchoredVolumeProfile") && (
          <Card title={t("drawLayer.drawing")}>
            <Pick
              label={t("drawLayer.position")}
              value={(st.volumeProfilePosition as string) ?? "left"}
              options={["left", "right"].map((v) => ({ value: v, label: t(`drawLayer.${v}`) }))}
              onChange={(v) => ops.style({ volumeProfilePosition: v })}
            />
            <NumberRow label={t("drawLayer.rowsFallback")} title={t("drawLayer.rowsFallbackHint")} value={num(st.profileRows, 24)} min={6} max={64} step={1} fallback={24} onValue={(v) => ops.style({ profileRows: v })} />
          </Card>
        )}
        {(type === "fixedRangeVolumeProfile" || type === "anchoredVolumeProfile") && (
          <VolumeProfileSettingsForm
            settings={(st.volumeProfileSettings as Record<string, unknown> | undefined) ?? {}}
            onChange={(next) => ops.style({ volumeProfileSettings: { ...((st.volumeProfileSettings as Record<string, unknown> | undefined) ?? {}), ...next } })}
            hidePeriodSection
          />
        )}
        {WYCKOFF_TOOLS.has(type) && (
          <Card title={t("drawLayer.wyckoff")}>
            <Check label={t("drawLayer.wyckoffTrajectory")} checked={!st.wyckoffHideLine} onChange={(on) => ops.style({ wyckoffHideLine: !on })} />
            <NumberRow label={t("drawLayer.wyckoffLabelSize")} value={num(st.textSize, 9)} min={6} max={20} step={1} fallback={9} onValue={(v) => ops.style({ textSize: v })} />
            <div className={`${row} flex-wrap justify-start`}>
              <span>{t("drawLayer.wyckoffEvents")}</span>
              {wyckoffEventLabels(type)
                .filter((l): l is string => l !== null)
                .map((l) => (
                  <label key={l} className="flex items-center gap-1">
                    <input
                      type="checkbox"
                      checked={!(st.wyckoffHiddenEvents ?? []).includes(l)}
                      onChange={() => ops.style({ wyckoffHiddenEvents: toggleHiddenEvent(st.wyckoffHiddenEvents, l) })}
                    />
                    {l}
                  </label>
                ))}
            </div>
          </Card>
        )}
        {inGroup("geometry", type) && (
          <Card title={t("drawLayer.geometry")}>
            {isPosition && (
              <>
                <NumberRow label={t("drawLayer.profit")} title={t("drawLayer.rewardOpacity")} name="rewardOpacity" value={num(st.rewardOpacity, 0.22)} min={0.05} max={1} step={0.05} fallback={0.22} onValue={(v) => ops.style({ rewardOpacity: v })} />
                <NumberRow label={t("drawLayer.risk")} title={t("drawLayer.riskOpacity")} name="riskOpacity" value={num(st.riskOpacity, 0.22)} min={0.05} max={1} step={0.05} fallback={0.22} onValue={(v) => ops.style({ riskOpacity: v })} />
                <NumberRow label={t("drawLayer.accountSize")} name="accountSize" value={num(st.accountSize, 10000)} min={0} step={100} fallback={10000} onValue={(v) => ops.style({ accountSize: v })} />
                <NumberRow label={t("drawLayer.lotSize")} name="lotSize" value={num(st.lotSize, 1)} min={0.001} step={0.1} fallback={1} onValue={(v) => ops.style({ lotSize: v })} />
                <NumberRow label={t("drawLayer.tickPrice")} name="tickValue" value={num(st.tickValue, 1)} min={0.0001} step={0.01} fallback={1} onValue={(v) => ops.style({ tickValue: v })} />
              </>
            )}
            {isRange && <Check label={t("drawLayer.label")} checked={st.showLabel !== false} onChange={(on) => ops.style({ showLabel: on })} />}
            {(type === "rectangle" || type === "rotatedRectangle") && (
              <Check label={t("drawLayer.halfLevel")} checked={st.showHalfLevel === true} onChange={(on) => ops.style({ showHalfLevel: on })} />
            )}
            {(type === "rectangle" || type === "rotatedRectangle" || type === "gannBox") && (
              <Pick label={t("drawLayer.borderStyle")} value={st.borderStyle ?? "solid"} options={styles(true)} onChange={(v) => ops.style({ borderStyle: v as DrawingStyle["borderStyle"] })} />
            )}
            {(type === "circle" || type === "ellipse" || type === "arc") && (
              <>
                <NumberRow label={t("drawLayer.angle1")} value={Math.round(num(st.startAngle, type === "arc" ? 180 : 0))} min={0} max={360} step={1} fallback={0} onValue={(v) => ops.style({ startAngle: v })} />
                <NumberRow label={t("drawLayer.angle2")} value={Math.round(num(st.endAngle, 360))} min={0} max={360} step={1} fallback={0} onValue={(v) => ops.style({ endAngle: v })} />
              </>
            )}
          </Card>
        )}
      </div>
    </div>
  );
  return createPortal(body, container ?? document.body);
}
