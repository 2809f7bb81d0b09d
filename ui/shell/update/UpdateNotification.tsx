import { useEffect, useState } from "react";
import { Download, X } from "lucide-react";
import { errorText } from "../../platform/bridge/bridge";
import { accentButtonClass, settingsButtonClass } from "../../platform/widgets/classes";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { checkForUpdate, installUpdate, relaunch, UpdatePoller, type UpdateInfo } from "./updateModel";

type Phase = "idle" | "downloading" | "restart" | "error";

const mainButton = `h-7 px-3 text-[12px] ${accentButtonClass}`;

export interface UpdateNotificationProps {
  /** The update server's base address, without a trailing slash. */
  serverUrl: string;
  currentVersion: string;
}

export function UpdateNotification({ serverUrl, currentVersion }: UpdateNotificationProps) {
  const { t } = useI18n();
  const [info, setInfo] = useState<UpdateInfo | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [phase, setPhase] = useState<Phase>("idle");
  const [percent, setPercent] = useState(0);
  const [error, setError] = useState("");
  const [poller] = useState(
    () =>
      new UpdatePoller((url, version) =>
        checkForUpdate(url, version).then(
          (found) => {
            if (!found) return;
            setInfo(found);
            setDismissed(false);
          },
          (e) => console.debug("[UpdateNotification] check failed:", e),
        ),
      ),
  );
  useEffect(() => poller.set(serverUrl, currentVersion), [poller, serverUrl, currentVersion]);
  useEffect(() => () => poller.stop(), [poller]);

  if (!info || dismissed) return null;

  const install = async () => {
    setPhase("downloading");
    setPercent(0);
    try {
      await installUpdate(setPercent, () => setPhase("restart"));
      setPhase("restart");
    } catch (e) {
      console.error("[UpdateNotification] update failed:", e);
      setError(errorText(e));
      setPhase("error");
    }
  };

  return (
    <div id="update-notice" data-phase={phase} className="fixed flex flex-col gap-2 rounded border border-[var(--border)] bg-[var(--panel-bg)] p-3 text-sm text-[var(--text)] shadow"
      style={{ right: 16, bottom: 16, zIndex: 9999, width: 380 }}>
      <div className="flex items-center gap-2 font-semibold">
        <Download size={15} className="text-[var(--accent)]" />
        <span className="flex-1">{t("update.available")}</span>
        <button type="button" aria-label="Close" className="cursor-pointer rounded p-0.5 text-[var(--text-dim)] hover:text-[var(--text)]" onClick={() => setDismissed(true)}>
          <X size={15} />
        </button>
      </div>
      <div>
        {t("update.versionLabel")} <span className="font-mono font-bold">v{info.version}</span>
      </div>
      {info.notes !== "" && (
        <>
          <div className="text-xs text-[var(--text-dim)]">{t("update.whatsNew")}</div>
          <div className="max-h-[120px] overflow-auto whitespace-pre-wrap text-xs">{info.notes}</div>
        </>
      )}
      {phase === "downloading" && (
        <>
          <div className="h-1 w-full overflow-hidden rounded bg-[var(--border)]">
            <div className="h-full bg-[var(--accent)]" style={{ width: `${percent}%` }} />
          </div>
          <div className="text-xs">{t("update.downloading").replace("{pct}", String(percent))}</div>
        </>
      )}
      {phase === "error" && <div className="rounded bg-[var(--red)] p-2 text-white">{t("update.error")}: {error}</div>}
      <div className="flex justify-end gap-2">
        {phase === "idle" && (
          <>
            <button type="button" className={`update-install ${mainButton}`} onClick={() => void install()}>{t("update.download")}</button>
            <button type="button" className={settingsButtonClass} onClick={() => setDismissed(true)}>{t("update.later")}</button>
          </>
        )}
        {phase === "restart" && <button type="button" className={`update-restart ${mainButton}`} onClick={() => void relaunch()}>{t("update.restart")}</button>}
        {phase === "error" && (
          <button type="button" className={settingsButtonClass} onClick={() => { setPhase("idle"); setError(""); }}>OK</button>
        )}
      </div>
    </div>
  );
}
