import { useEffect, useRef, useState } from "react";
import { setPointCacheScope } from "../../chart/data/pointCache";
import { errorText, invoke } from "../../platform/bridge/bridge";
import { defaultConfig } from "../../config/defaults";
import { LAST_SESSION_ID, type AppConfig } from "../../config/schema";
import {
  createWorkspace,
  getActiveWorkspaceId,
  listWorkspaces,
  loadWorkspace,
  setActiveWorkspaceId,
} from "../../config/workspaces";
import { withKnownSecrets } from "../../config/secrets";
import { WorkspaceDialog } from "../../config/WorkspaceDialog";
import { useConnectorContext } from "../../connectors/ConnectorProvider";
import { CONNECTOR_REGISTRY } from "../../connectors/descriptors";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { accentButtonClass, settingsButtonClass, settingsInputClass, settingsLabelClass } from "../../platform/widgets/classes";
import { Select } from "../../platform/widgets/Select";
import { ConnectorIcon } from "./ConnectorIcon";
import {
  applyWorkspaceChoice,
  buildSteps,
  formOf,
  missingEndpoint,
  missingKey,
  preselectWorkspace,
  progressAfter,
  startBlocker,
  workspaceConnectors,
  type ConnectorForm,
  type StartupStep,
} from "./startupModel";

export interface StartupProps {
  onComplete: () => void;
  onWorkspaceSelect: (config: AppConfig) => void;
  /** A line under the start button, for the shell's own status. */
  footer?: React.ReactNode;
}

type Phase = "select" | "loading" | "done";

const field = `${settingsInputClass} w-full`;
const startButton = `h-9 ${accentButtonClass}`;

export function Startup({ onComplete, onWorkspaceSelect, footer }: StartupProps) {
  const { t } = useI18n();
  const ctx = useConnectorContext();
  const ctxRef = useRef(ctx);
  ctxRef.current = ctx;

  const [workspaces, setWorkspaces] = useState(() => listWorkspaces());
  const [selected, setSelected] = useState(() => preselectWorkspace(getActiveWorkspaceId(), listWorkspaces()));
  const [switches, setSwitches] = useState<Record<string, boolean>>(() =>
    Object.fromEntries(ctx.connectors.map((e) => [e.descriptor.id, e.config.enabled])),
  );
  const [forms, setForms] = useState<Record<string, ConnectorForm>>(() =>
    Object.fromEntries(ctx.connectors.map((e) => [e.descriptor.id, formOf(e.config)])),
  );
  const [expanded, setExpanded] = useState<string | null>(null);
  const [testing, setTesting] = useState<string | null>(null);
  const [phase, setPhase] = useState<Phase>("select");
  const [steps, setSteps] = useState<StartupStep[]>([]);
  const [progress, setProgress] = useState(0);
  const [fading, setFading] = useState(false);
  const [newName, setNewName] = useState("");
  const [managerOpen, setManagerOpen] = useState(false);
  const finished = useRef(false);

  useEffect(() => {
    const splash = document.getElementById("splash");
    splash?.classList.add("fade-out");
    const timer = setTimeout(() => {
      if (splash) splash.style.display = "none";
    }, 500);
    setPointCacheScope(selected);
    return () => clearTimeout(timer);
    // once, at mount
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const applyForm = (id: string, f: ConnectorForm = forms[id]) => {
    const d = CONNECTOR_REGISTRY.find((x) => x.id === id);
    if (!d || !f) return;
    const partial: Record<string, string | undefined> = {};
    if (d.authType !== "none") partial.apiKey = f.apiKey.trim() ? f.apiKey.trim() : undefined;
    if (id === "streaming") {
      partial.endpoint = f.endpoint.trim() || undefined;
      partial.wsUrl = f.wsUrl.trim() || undefined;
    }
    if (Object.keys(partial).length > 0) ctxRef.current.updateConfig(id, partial);
  };

  const chooseWorkspace = (id: string) => {
    setSelected(id);
    setPointCacheScope(id);
    const list = workspaceConnectors(workspaces.find((w) => w.id === id));
    if (!list) return;
    const out = applyWorkspaceChoice(list, forms);
    setSwitches(out.switches);
    setForms(out.forms);
  };

  const test = async (id: string) => {
    applyForm(id);
    setTesting(id);
    try {
      const endpoint = forms[id]?.endpoint.trim();
      if (id === "streaming" && endpoint) await invoke("register_streaming_provider", { endpoint }).catch(() => {});
      await ctxRef.current.testConnection(id);
    } finally {
      setTesting(null);
    }
  };

  // Once only: the screen starts fading `fadeAfter` ms from now (at once for 0) and
  // hands over `completeAfter` ms after that.
  const finish = (fadeAfter: number, completeAfter: number) => {
    if (finished.current) return;
    finished.current = true;
    const fade = () => {
      setFading(true);
      setTimeout(onComplete, completeAfter);
    };
    if (fadeAfter > 0) setTimeout(fade, fadeAfter);
    else fade();
  };

  const start = async () => {
    setPointCacheScope(selected);
    const on = CONNECTOR_REGISTRY.filter((d) => switches[d.id]);
    for (const d of on) applyForm(d.id);
    let workspaceEnabled: Set<string> | null = null;
    if (selected) {
      const config = loadWorkspace(selected);
      if (config) {
        setActiveWorkspaceId(selected);
        onWorkspaceSelect(config);
        const list = workspaceConnectors(workspaces.find((w) => w.id === selected)) ?? [];
        workspaceEnabled = new Set(list.filter((c) => c && c.enabled).map((c) => c.id));
        for (const d of CONNECTOR_REGISTRY) ctxRef.current.updateConfig(d.id, { enabled: workspaceEnabled.has(d.id) });
      }
    } else {
      const config = defaultConfig();
      if (newName.trim()) {
        const w = createWorkspace(newName.trim(), config);
        setActiveWorkspaceId(w.id);
        setPointCacheScope(w.id);
      } else {
        setActiveWorkspaceId(null);
      }
      // the secrets are the application's, not the workspace's: a fresh record keeps them
      onWorkspaceSelect(withKnownSecrets(config));
      for (const d of CONNECTOR_REGISTRY) ctxRef.current.updateConfig(d.id, { enabled: !!switches[d.id] });
    }
    if (on.length === 0) return;

    const list = buildSteps(on.map((d) => d.label), t);
    const total = list.length;
    setSteps(list);
    setProgress(0);
    setPhase("loading");
    const mark = (i: number, status: StartupStep["status"], error?: string) => {
      setSteps((s) => s.map((x, j) => (j === i ? { ...x, status, error } : x)));
      setProgress(progressAfter(i, status, total));
    };

    const endpoint = forms.streaming?.endpoint.trim();
    if (switches.streaming && endpoint) {
      try {
        await invoke("register_streaming_provider", { endpoint });
      } catch (e) {
        console.warn("[Startup] register_streaming_provider failed:", e);
      }
    }
    for (let k = 0; k < on.length; k++) {
      const id = on[k].id;
      mark(2 * k, "active");
      try {
        const r = await ctxRef.current.testConnection(id);
        if (r.ok) mark(2 * k, "done");
        else mark(2 * k, "error", r.error);
      } catch (e) {
        mark(2 * k, "error", errorText(e));
      }
      mark(2 * k + 1, "active");
      try {
        await ctxRef.current.refreshSymbols(id);
        mark(2 * k + 1, "done");
      } catch (e) {
        mark(2 * k + 1, "error", errorText(e));
      }
    }
    for (const d of on) ctxRef.current.updateConfig(d.id, { enabled: true });
    mark(total - 1, "done");
    setPhase("done");
    finish(200, 300);
  };

  const skip = () => {
    const on = CONNECTOR_REGISTRY.filter((d) => switches[d.id]);
    for (const d of on) applyForm(d.id);
    for (const d of CONNECTOR_REGISTRY) ctxRef.current.updateConfig(d.id, { enabled: !!switches[d.id] });
    for (const d of on) void ctxRef.current.refreshSymbols(d.id);
    finish(0, 400);
  };

  const blocker = startBlocker(switches, forms);
  const options = [
    { value: "", label: t("startup.workspaceNew") },
    ...workspaces.map((w) => ({ value: w.id, label: w.id === LAST_SESSION_ID ? t("startup.lastSession") : w.name })),
  ];

  return (
    <div
      id="startup"
      data-phase={phase}
      className="fixed inset-0 flex select-none flex-col items-center overflow-auto bg-[var(--bg)] pt-16 text-[var(--text)]"
      style={{ zIndex: 99999, opacity: fading ? 0 : 1, transition: "opacity 0.3s", pointerEvents: fading ? "none" : "auto" }}
    >
      <img src="./logo.png" alt="Ordvane" draggable={false} style={{ width: 280, marginBottom: 32, opacity: 0.92 }} />
      {phase === "select" ? (
        <div className="flex w-full max-w-[512px] flex-col gap-3 px-4">
          <div className="text-center text-sm text-[var(--text-dim)]">{t("startup.subtitle")}</div>
          {ctx.connectors.map(({ descriptor: d, config, state }) => {
            const on = !!switches[d.id];
            const form = forms[d.id] ?? formOf(undefined);
            const setForm = (patch: Partial<ConnectorForm>) => setForms((f) => ({ ...f, [d.id]: { ...form, ...patch } }));
            return (
              <div key={d.id} data-connector={d.id}>
                <div
                  role="button"
                  className="flex cursor-pointer items-center gap-3 rounded border px-3 py-2"
                  style={{
                    borderColor: on ? "color-mix(in srgb, var(--accent) 40%, transparent)" : "var(--border)",
                    background: on ? "color-mix(in srgb, var(--accent) 10%, transparent)" : "var(--surface)",
                  }}
                  onClick={() => setSwitches((s) => ({ ...s, [d.id]: !on }))}
                >
                  <ConnectorIcon id={d.id} size={24} />
                  <div className="min-w-0 flex-1">
                    <div className="flex items-center gap-2 font-semibold">
                      {d.label}
                      {on && missingKey(d.id, config, form) && <span className="badge-missing rounded bg-[var(--red)] px-1 text-xs text-white">{t("startup.apiKeyMissing")}</span>}
                      {on && missingEndpoint(d.id, config, form) && <span className="badge-missing rounded bg-[var(--red)] px-1 text-xs text-white">{t("startup.endpointMissing")}</span>}
                    </div>
                    <div className="truncate text-xs text-[var(--text-dim)]">{d.description}</div>
                  </div>
                  <button
                    type="button"
                    title="Settings"
                    className="connector-settings px-2"
                    onClick={(e) => {
                      e.stopPropagation();
                      setExpanded((x) => (x === d.id ? null : d.id));
                    }}
                  >
                    ⚙
                  </button>
                  <span
                    className="connector-switch relative inline-block rounded-full"
                    data-on={on}
                    style={{ width: 40, height: 20, background: on ? "var(--accent)" : "var(--border)" }}
                  >
                    <span className="absolute top-[2px] rounded-full bg-white" style={{ width: 16, height: 16, left: on ? 22 : 2 }} />
                  </span>
                </div>
                {expanded === d.id && (
                  <div className="flex flex-col gap-2 border-x border-b border-[var(--border)] px-3 py-2 text-sm">
                    {d.authType !== "none" && (
                      <label className={`flex flex-col gap-1 ${settingsLabelClass}`}>
                        {t("startup.apiKey")}
                        <input name="apiKey" type="password" className={field} placeholder={t("startup.apiKey")} value={form.apiKey}
                          onChange={(e) => setForm({ apiKey: e.target.value })} onBlur={() => applyForm(d.id)} />
                      </label>
                    )}
                    {d.id === "streaming" && (
                      <>
                        <label className={`flex flex-col gap-1 ${settingsLabelClass}`}>
                          {t("startup.serverEndpoint")}
                          <input name="endpoint" className={field} placeholder="http://your-server:8080" value={form.endpoint}
                            onChange={(e) => setForm({ endpoint: e.target.value })} onBlur={() => applyForm(d.id)} />
                        </label>
                        <label className={`flex flex-col gap-1 ${settingsLabelClass}`}>
                          {t("startup.wsEndpoint")}
                          <input name="wsUrl" className={field} placeholder="ws://your-server:8080/api/v1/ws" value={form.wsUrl}
                            onChange={(e) => setForm({ wsUrl: e.target.value })} onBlur={() => applyForm(d.id)} />
                        </label>
                      </>
                    )}
                    <button type="button" className={`connector-test self-start ${settingsButtonClass}`} disabled={testing === d.id} onClick={() => void test(d.id)}>
                      {testing === d.id ? t("startup.testing") : t("startup.testConnection")}
                    </button>
                    {state.error ? <div className="text-[var(--red)]">{state.error}</div> : state.connected ? <div className="text-[var(--green)]">OK</div> : null}
                  </div>
                )}
              </div>
            );
          })}
          <div className="text-xs text-[var(--text-dim)]">{t("startup.workspace")}</div>
          <div className="flex gap-2">
            <Select className="workspace-choice flex-1" value={selected} onChange={chooseWorkspace} options={options} />
            <button type="button" id="workspace-manager" title="Settings" onClick={() => setManagerOpen(true)}>⚙</button>
          </div>
          <WorkspaceDialog open={managerOpen} onClose={() => setManagerOpen(false)} selectedId={selected}
            onSelect={chooseWorkspace} onChanged={() => setWorkspaces(listWorkspaces())} />
          {selected === "" && (
            <input name="workspaceName" className={field} placeholder={t("startup.workspaceNamePlaceholder")} value={newName} onChange={(e) => setNewName(e.target.value)} />
          )}
          <button id="startup-start" type="button" className={startButton} disabled={blocker !== null} onClick={() => void start()}>
            {t("startup.start")}
          </button>
          {blocker && <div className="text-center text-xs text-[var(--text-dim)]">{t(`startup.${blocker}`)}</div>}
          {footer}
        </div>
      ) : (
        <div className="flex w-full max-w-[448px] flex-col gap-2 px-4">
          {steps.map((s, i) => (
            <div key={i} className="startup-step flex gap-2" data-status={s.status}
              style={{ opacity: s.status === "pending" ? 0.5 : 1, color: s.status === "error" ? "var(--red)" : s.status === "done" ? "var(--text-dim)" : undefined }}>
              <span style={{ color: s.status === "done" ? "var(--green)" : s.status === "active" ? "var(--accent)" : undefined }}
                className={s.status === "active" ? "animate-pulse" : undefined}>
                {s.status === "done" ? "✓" : s.status === "active" ? "●" : s.status === "error" ? "✗" : "○"}
              </span>
              <span>{s.label}</span>
            </div>
          ))}
          <div className="h-1 w-full overflow-hidden rounded bg-[var(--border)]">
            <div id="startup-progress" className="h-full" style={{ width: `${Math.round(progress * 100)}%`, transition: "width 0.5s",
              background: phase === "done" ? "var(--green)" : "var(--accent)" }} />
          </div>
          {phase === "loading" && (
            <button type="button" className={`self-center ${settingsButtonClass}`} onClick={skip}>
              {t("startup.skip")}
            </button>
          )}
          {footer}
        </div>
      )}
    </div>
  );
}
