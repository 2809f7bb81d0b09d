// Covers the window while the zuv stream is lost: after a grace time it says
// that the program is reconnecting and lists the attempts; from the 20th attempt
// on it says the connection failed and offers to close the application.
import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import { invoke } from "../../platform/bridge/bridge";
import { useConnectorContext } from "../../connectors/ConnectorProvider";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { OverlayModel, overlayInputs, type OverlayView } from "./overlayModel";
import { useStreamContext } from "./StreamProvider";

/** Ends the process through the process plugin; closes the window when that is not possible. */
export async function closeApplication(): Promise<void> {
  try {
    await invoke("plugin:process|exit", { code: 0 });
  } catch {
    window.close();
  }
}

export function StreamStatusOverlay() {
  const { connectors } = useConnectorContext();
  const stream = useStreamContext();
  const zuvEnabled = connectors.find((c) => c.descriptor.id === "zuv")?.config.enabled ?? false;
  const { healthy, attempt } = overlayInputs(zuvEnabled, stream?.connected ?? false, stream?.reconnectAttempt ?? 0);
  return <OverlayHost healthy={healthy} attempt={attempt} />;
}

const OverlayHost = memo(function OverlayHost({ healthy, attempt }: { healthy: boolean; attempt: number }) {
  const { t } = useI18n();
  const [view, setView] = useState<OverlayView>(() => ({ visible: false, attempts: [], failed: false }));
  const model = useRef<OverlayModel | null>(null);
  if (model.current === null) model.current = new OverlayModel(setView);
  const endRef = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    model.current?.update(healthy, attempt);
  }, [healthy, attempt]);
  useEffect(() => () => model.current?.dispose(), []);
  useLayoutEffect(() => {
    endRef.current?.scrollIntoView?.({ behavior: "smooth", block: "end" });
  }, [view.attempts]);

  if (!view.visible) return null;
  return (
    <div
      id="stream-status-overlay"
      data-view={view.failed ? "failed" : "reconnecting"}
      className="fixed inset-0 flex items-center justify-center"
      style={{ zIndex: 9999, background: "rgba(0,0,0,0.7)", backdropFilter: "blur(4px)", animation: "fadeIn 0.2s ease-out" }}
    >
      <div
        className="w-full max-w-md p-6 shadow-2xl"
        style={{ background: "var(--panel-bg)", border: "1px solid var(--panel-border)", borderRadius: "var(--radius-lg)", color: "var(--text)" }}
      >
        {view.failed ? (
          <>
            <h2 className="text-lg font-semibold mb-2" style={{ color: "var(--red)" }}>
              {t("conn.failed")}
            </h2>
            <p className="text-sm mb-4" style={{ color: "var(--text-dim)" }}>
              {t("conn.checkInternet")}
            </p>
            <button
              type="button"
              className="stream-close-app w-full py-2 text-sm font-medium"
              style={{ background: "var(--red)", color: "#fff", borderRadius: "var(--radius)" }}
              onClick={() => void closeApplication()}
            >
              {t("conn.closeApp")}
            </button>
          </>
        ) : (
          <>
            <h2 className="text-lg font-semibold mb-2">{t("conn.reconnecting")}</h2>
            <p className="text-sm mb-4" style={{ color: "var(--text-dim)" }}>
              {t("conn.lostConnection")}
            </p>
            <div className="w-full h-0.5 mb-4 overflow-hidden" style={{ background: "var(--border)" }}>
              <div className="connection-pulse-line h-full" style={{ background: "var(--accent)" }} />
            </div>
            <div className="stream-attempts overflow-y-auto" style={{ maxHeight: "10rem" }}>
              {view.attempts.map((n) => (
                <div key={n} className="stream-attempt flex items-center gap-2 text-xs py-0.5" style={{ animation: "slideUp 0.2s ease-out" }}>
                  <span className="inline-block w-1.5 h-1.5 rounded-full" style={{ background: "var(--accent)" }} />
                  <span>{t("conn.attempt").replace("{n}", String(n))}</span>
                </div>
              ))}
              <div ref={endRef} />
            </div>
          </>
        )}
      </div>
    </div>
  );
});
