// The price alerts panel of a tab: a sheet at the right edge of its pane (or the
// window) with the form that creates and edits price alerts, the symbol's alerts
// with their filters, and the cluster alerts section. Every change goes out through
// the callbacks at once.

import { useEscapeClose } from "../platform/widgets/useEscapeClose";
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { useI18n } from "../platform/i18n/I18nProvider";
import { ALERT_SOUND_OPTIONS, previewAlertSound } from "./alertSounds";
import {
  alertFieldsFromForm,
  alertLineColors,
  CLUSTER_DATA_CHOICES,
  CLUSTER_MODE_CHOICES,
  CLUSTER_ZONE_CHOICES,
  clusterFieldsFromForm,
  clusterFormFrom,
  CONDITION_CHOICES,
  EXPIRATION_CHOICES,
  formFromAlert,
  initialAlertForm,
  initialClusterForm,
  LINE_STYLE_CHOICES,
  listedAlerts,
  MODE_CHOICES,
  type AlertFields,
  type AlertFilter,
  type AlertLineStyle,
  type ClusterAlert,
  type ClusterAlertForm,
  type ClusterFields,
  type PriceAlertForm,
} from "./priceAlertForm";
import type { PriceAlert } from "./priceAlerts";

export interface AlertDraft {
  price: number;
  condition: string;
}

export interface PriceAlertsPanelProps {
  open: boolean;
  onClose: () => void;
  symbol: string;
  alerts: readonly PriceAlert[];
  onCreate: (fields: AlertFields) => void;
  onUpdate: (id: string, fields: AlertFields) => void;
  onToggle: (id: string, enabled: boolean) => void;
  onRemove: (id: string) => void;
  lastPrice?: number;
  embedded?: boolean;
  initialDraft?: AlertDraft | null;
  clusterAlerts?: readonly ClusterAlert[];
  onCreateClusterAlert?: (fields: ClusterFields & { enabled: boolean }) => void;
  onUpdateClusterAlert?: (id: string, fields: Partial<ClusterAlert>) => void;
  onRemoveClusterAlert?: (id: string) => void;
}

const grouped = (n: number) => n.toLocaleString(undefined, { maximumFractionDigits: 8 });
const when = (ms: number) => new Date(ms).toLocaleString();

const field: CSSProperties = {
  background: "var(--bg)",
  color: "var(--text)",
  border: "1px solid var(--border)",
  borderRadius: 6,
  padding: "4px 6px",
  fontSize: 12,
  minWidth: 0,
};
const row: CSSProperties = { display: "flex", gap: 6, alignItems: "center" };
const button: CSSProperties = { ...field, cursor: "pointer" };
const link: CSSProperties = { background: "none", border: "none", padding: 0, cursor: "pointer", fontSize: 11, color: "var(--accent, #3b82f6)" };

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section style={{ display: "flex", flexDirection: "column", gap: 6, padding: "10px 12px", borderTop: "1px solid var(--border)" }}>
      <h3 style={{ margin: 0, fontSize: 12, fontWeight: 600 }}>{title}</h3>
      {children}
    </section>
  );
}

export function PriceAlertsPanel(p: PriceAlertsPanelProps) {
  const { t } = useI18n();
  const [form, setForm] = useState<PriceAlertForm>(initialAlertForm);
  const [editing, setEditing] = useState<string | null>(null);
  const [filter, setFilter] = useState<AlertFilter>("all");
  const [cluster, setCluster] = useState<ClusterAlertForm>(initialClusterForm);
  const [clusterEditing, setClusterEditing] = useState<string | null>(null);
  const appliedDraft = useRef<string | null>(null);
  const { open, initialDraft, onClose } = p;

  // a new prefill resets the form and abandons an edit
  useEffect(() => {
    if (!open) {
      appliedDraft.current = null;
      return;
    }
    if (!initialDraft) return;
    const mark = `${initialDraft.price}-${initialDraft.condition}`;
    if (mark === appliedDraft.current) return;
    appliedDraft.current = mark;
    setForm({ ...initialAlertForm(), price: String(initialDraft.price), condition: initialDraft.condition });
    setEditing(null);
  }, [open, initialDraft]);

  useEscapeClose(open, onClose);

  if (!open) return null;

  const set = <K extends keyof PriceAlertForm>(key: K, value: PriceAlertForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const setC = <K extends keyof ClusterAlertForm>(key: K, value: ClusterAlertForm[K]) => setCluster((f) => ({ ...f, [key]: value }));

  const submit = () => {
    const fields = alertFieldsFromForm(form, Date.now());
    if (!fields) return;
    if (editing) {
      p.onUpdate(editing, fields);
      setEditing(null);
    } else p.onCreate(fields);
    setForm(initialAlertForm());
  };
  const cancelEdit = () => {
    setEditing(null);
    setForm(initialAlertForm());
  };
  const submitCluster = () => {
    const fields = clusterFieldsFromForm(cluster);
    if (!fields) return;
    if (clusterEditing) {
      p.onUpdateClusterAlert?.(clusterEditing, fields);
      setClusterEditing(null);
    } else p.onCreateClusterAlert?.({ enabled: true, ...fields });
    setCluster(initialClusterForm());
  };

  const own = p.alerts.filter((a) => a.symbol === p.symbol);
  const listed = listedAlerts(p.alerts, p.symbol, filter);
  const count = (f: AlertFilter) => listedAlerts(p.alerts, p.symbol, f).length;
  const condWord = (c: string) => t(c === "above" ? "alerts.condAbove" : c === "below" ? "alerts.condBelow" : "alerts.condCrossing");
  const modeWord = (m: string | undefined) => t(m === "repeat" ? "alerts.repeat" : m === "once_per_bar" ? "alerts.oncePerBar" : "alerts.once");
  const dataLabel = (v: string) => {
    const c = CLUSTER_DATA_CHOICES.find((x) => x.value === v);
    return c?.key ? t(c.key) : (c?.label ?? v);
  };
  const zoneLabel = (v: string) => t(CLUSTER_ZONE_CHOICES.find((x) => x.value === v)?.key ?? v);
  /** A select over a table of choices labelled by their dictionary keys. */
  const choiceSelect = (name: string, value: string, choices: readonly { value: string; key: string }[], onChange: (v: string) => void) => (
    <select name={name} style={{ ...field, flex: 1 }} value={value} onChange={(e) => onChange(e.target.value)}>
      {choices.map((c) => (
        <option key={c.value} value={c.value}>
          {t(c.key)}
        </option>
      ))}
    </select>
  );
  const soundSelect = (value: string, onChange: (v: string) => void, name: string) => (
    <>
      <select name={name} style={{ ...field, flex: 1 }} value={value} onChange={(e) => onChange(e.target.value)}>
        {ALERT_SOUND_OPTIONS.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
      <button type="button" style={button} title={t("alerts.listen")} onClick={() => previewAlertSound(value)}>
        ▶
      </button>
    </>
  );

  const overlay: CSSProperties = { position: p.embedded ? "absolute" : "fixed", inset: 0, zIndex: 60, display: "flex", justifyContent: "flex-end" };
  return (
    <div className="price-alerts-panel" style={overlay} data-symbol={p.symbol}>
      <div className="price-alerts-backdrop" style={{ position: "absolute", inset: 0, background: "rgba(0,0,0,0.35)", animation: "backdropIn 0.2s ease-out" }} onClick={onClose} />
      <aside
        className="price-alerts-sheet"
        style={{ position: "relative", height: "100%", width: "100%", maxWidth: "28rem", overflowY: "auto", background: "var(--panel, var(--bg))", color: "var(--text)", boxShadow: "-8px 0 24px rgba(0,0,0,0.35)", animation: "slideInRight 0.2s ease-out" }}
      >
        <header style={{ position: "sticky", top: 0, zIndex: 1, display: "flex", alignItems: "center", justifyContent: "space-between", padding: "10px 12px", background: "inherit" }}>
          <h2 style={{ margin: 0, fontSize: 14, fontWeight: 600 }}>{t("alerts.title")}</h2>
          <button type="button" className="price-alerts-close" aria-label={t("alerts.close")} style={{ ...button, border: "none" }} onClick={onClose}>
            ✕
          </button>
        </header>

        <Section title={editing ? t("alerts.editAlert") : `${t("alerts.newAlert")} — ${p.symbol}`}>
          <form
            className="price-alert-form"
            style={{ display: "flex", flexDirection: "column", gap: 6 }}
            onSubmit={(e) => {
              e.preventDefault();
              submit();
            }}
          >
            <div style={row}>
              {choiceSelect("condition", form.condition, CONDITION_CHOICES, (v) => set("condition", v))}
              <input name="price" type="number" step="any" style={{ ...field, flex: 1 }} placeholder={t("alerts.price")} value={form.price} onChange={(e) => set("price", e.target.value)} />
              {typeof p.lastPrice === "number" && (
                <button type="button" className="price-alert-current" style={button} title={t("alerts.currentPrice")} onClick={() => set("price", String(p.lastPrice))}>
                  $
                </button>
              )}
            </div>
            <input name="message" style={field} placeholder={t("alerts.messagePlaceholder")} value={form.message} onChange={(e) => set("message", e.target.value)} />
            <div style={row}>{soundSelect(form.sound, (v) => set("sound", v), "sound")}</div>
            <div style={row}>
              {choiceSelect("mode", form.mode, MODE_CHOICES, (v) => set("mode", v))}
              {choiceSelect("expiration", form.expiration, EXPIRATION_CHOICES, (v) => set("expiration", v))}
            </div>
            <div style={{ fontSize: 11, opacity: 0.7 }}>{t("alerts.lineStyle")}</div>
            <div style={{ ...row, flexWrap: "wrap" }}>
              {alertLineColors.map((c) => (
                <button
                  key={c}
                  type="button"
                  className="price-alert-swatch"
                  data-color={c}
                  aria-pressed={form.lineColor === c}
                  title={c}
                  onClick={() => set("lineColor", c)}
                  style={{ width: 18, height: 18, borderRadius: 9, background: c, cursor: "pointer", border: "none", boxShadow: form.lineColor === c ? "0 0 0 2px #ffffff" : "none" }}
                />
              ))}
            </div>
            <div style={row}>
              {choiceSelect("lineStyle", form.lineStyle, LINE_STYLE_CHOICES, (v) => set("lineStyle", v as AlertLineStyle))}
              <input name="lineWidth" type="number" min={0.5} max={5} step={0.5} style={{ ...field, width: 80 }} placeholder={t("alerts.thickness")} value={form.lineWidth} onChange={(e) => set("lineWidth", e.target.value)} />
            </div>
            <div style={row}>
              <button type="submit" className="price-alert-submit" style={{ ...button, flex: 1, fontWeight: 600 }}>
                {editing ? t("alerts.save") : t("alerts.addAlert")}
              </button>
              {editing && (
                <button type="button" className="price-alert-cancel" style={button} onClick={cancelEdit}>
                  {t("alerts.cancel")}
                </button>
              )}
            </div>
          </form>
        </Section>

        <Section title={t("alerts.section")}>
          <div style={row} role="group">
            {(
              [
                ["all", "alerts.tabAll"],
                ["active", "alerts.tabActive"],
                ["triggered", "alerts.tabTriggered"],
              ] as const
            ).map(([f, key]) => (
              <button key={f} type="button" className="price-alert-filter" data-filter={f} aria-pressed={filter === f} style={{ ...button, fontWeight: filter === f ? 600 : 400 }} onClick={() => setFilter(f)}>
                {f === "all" ? `${t(key)} (${own.length})` : `${t(key)} (${count(f)})`}
              </button>
            ))}
          </div>
          {listed.length === 0 ? (
            <div className="price-alert-empty" style={{ fontSize: 12, opacity: 0.6 }}>
              {t("alerts.noAlerts")}
            </div>
          ) : (
            <ul style={{ listStyle: "none", margin: 0, padding: 0, display: "flex", flexDirection: "column", gap: 6 }}>
              {listed.map((a) => (
                <li key={a.id} className="price-alert-row" data-alert-id={a.id} style={{ border: "1px solid var(--border)", borderRadius: 6, padding: 6, fontSize: 12 }}>
                  <div style={row}>
                    <span className="price-alert-title" style={{ fontWeight: 600 }}>{`${condWord(a.condition)} ${grouped(a.price)}`}</span>
                    {a.message && <span style={{ opacity: 0.6, overflow: "hidden", textOverflow: "ellipsis" }}>{a.message}</span>}
                    <span style={{ flex: 1 }} />
                    {a.sound && a.sound !== "default" && (
                      <button type="button" style={{ ...link, color: "inherit" }} title={`${t("alertCfg.sound")}: ${a.sound}`} onClick={() => previewAlertSound(a.sound as string)}>
                        🔊
                      </button>
                    )}
                    <label style={{ ...row, gap: 3 }}>
                      <input type="checkbox" className="price-alert-toggle" checked={a.enabled} onChange={(e) => p.onToggle(a.id, e.target.checked)} />
                      on
                    </label>
                  </div>
                  <div style={{ ...row, opacity: 0.75, fontSize: 11 }}>
                    <span>{modeWord(a.mode)}</span>
                    {typeof a.expiresAt === "number" && <span>{`${t("alerts.expires")} ${when(a.expiresAt)}`}</span>}
                    {a.lineColor && <span style={{ width: 8, height: 8, borderRadius: 4, background: a.lineColor }} />}
                    <span style={{ flex: 1 }} />
                    <span className="price-alert-state">{typeof a.triggeredAt === "number" ? `${t("alerts.triggered")} ${when(a.triggeredAt)}` : t("alerts.waiting")}</span>
                  </div>
                  <div style={row}>
                    <button
                      type="button"
                      className="price-alert-edit"
                      style={link}
                      onClick={() => {
                        setEditing(a.id);
                        setForm(formFromAlert(a));
                      }}
                    >
                      {t("alerts.edit")}
                    </button>
                    <button type="button" className="price-alert-delete" style={{ ...link, color: "#ef4444" }} onClick={() => p.onRemove(a.id)}>
                      {t("alerts.delete")}
                    </button>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </Section>

        {p.onCreateClusterAlert && (
          <Section title={t("alerts.clusterAlerts")}>
            <form
              className="cluster-alert-form"
              style={{ display: "flex", flexDirection: "column", gap: 6 }}
              onSubmit={(e) => {
                e.preventDefault();
                submitCluster();
              }}
            >
              <div style={row}>
                <select name="dataType" style={{ ...field, flex: 1 }} value={cluster.dataType} onChange={(e) => setC("dataType", e.target.value)}>
                  {CLUSTER_DATA_CHOICES.map((c) => (
                    <option key={c.value} value={c.value}>
                      {dataLabel(c.value)}
                    </option>
                  ))}
                </select>
                <input name="threshold" type="number" min={0} step="any" style={{ ...field, flex: 1 }} placeholder={t("alerts.threshold")} value={cluster.threshold} onChange={(e) => setC("threshold", e.target.value)} />
              </div>
              <div style={row}>{soundSelect(cluster.sound, (v) => setC("sound", v), "clusterSound")}</div>
              <div style={row}>
                {choiceSelect("zone", cluster.zone, CLUSTER_ZONE_CHOICES, (v) => setC("zone", v))}
                {choiceSelect("clusterMode", cluster.mode, CLUSTER_MODE_CHOICES, (v) => setC("mode", v))}
              </div>
              <div style={row}>
                <button type="submit" className="cluster-alert-submit" style={{ ...button, flex: 1 }}>
                  {clusterEditing ? t("alerts.save") : t("alerts.addClusterAlert")}
                </button>
                {clusterEditing && (
                  <button
                    type="button"
                    style={button}
                    onClick={() => {
                      setClusterEditing(null);
                      setCluster(initialClusterForm());
                    }}
                  >
                    {t("alerts.cancel")}
                  </button>
                )}
              </div>
            </form>
            {(p.clusterAlerts ?? []).length === 0 ? (
              <div style={{ fontSize: 12, opacity: 0.6 }}>{t("alerts.noClusterAlerts")}</div>
            ) : (
              <ul style={{ listStyle: "none", margin: 0, padding: 0, display: "flex", flexDirection: "column", gap: 6 }}>
                {(p.clusterAlerts ?? []).map((c) => (
                  <li key={c.id} className="cluster-alert-row" data-alert-id={c.id} style={{ border: "1px solid var(--border)", borderRadius: 6, padding: 6, fontSize: 12 }}>
                    <div style={row}>
                      <span style={{ fontWeight: 600 }}>{`${dataLabel(c.dataType)} ≥ ${grouped(c.threshold)}`}</span>
                      <span style={{ flex: 1 }} />
                      {c.sound && c.sound !== "default" && (
                        <button type="button" style={{ ...link, color: "inherit" }} title={`${t("alertCfg.sound")}: ${c.sound}`} onClick={() => previewAlertSound(c.sound as string)}>
                          🔊
                        </button>
                      )}
                      <label style={{ ...row, gap: 3 }}>
                        <input type="checkbox" checked={c.enabled} onChange={(e) => p.onUpdateClusterAlert?.(c.id, { enabled: e.target.checked })} />
                        on
                      </label>
                    </div>
                    <div style={{ opacity: 0.75, fontSize: 11 }}>
                      {`${t(c.mode === "repeat" ? "alerts.repeat" : "alerts.once")}${c.zone && c.zone !== "all" ? ` · ${zoneLabel(c.zone)}` : ""}`}
                    </div>
                    <div style={row}>
                      <button
                        type="button"
                        style={link}
                        onClick={() => {
                          setClusterEditing(c.id);
                          setCluster(clusterFormFrom(c));
                        }}
                      >
                        {t("alerts.edit")}
                      </button>
                      <button type="button" style={{ ...link, color: "#ef4444" }} onClick={() => p.onRemoveClusterAlert?.(c.id)}>
                        {t("alerts.delete")}
                      </button>
                    </div>
                  </li>
                ))}
              </ul>
            )}
          </Section>
        )}
      </aside>
    </div>
  );
}
