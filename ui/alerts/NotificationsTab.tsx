// The notifications tab: the armed indicator alert rules of all tabs above the
// hub's notification log, newest first. Every notifications tab shows the same log.

import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import type { TabConfig } from "../config/schema";
import { useI18n } from "../platform/i18n/I18nProvider";
import { getChartTheme } from "../platform/themes/chartThemes";
import {
  collectActiveAlertRules,
  formatLogTime,
  modeLabel,
  notificationKind,
  soundLabel,
  type NotificationEntry,
} from "./notifications";

export interface NotificationsTabProps {
  tab: TabConfig;
  allTabs?: readonly TabConfig[];
  /** The hub's log, oldest first. */
  notificationLog?: readonly NotificationEntry[];
  appTheme: string;
  /** The chart theme chosen for this tab; without it the surrounding colours apply. */
  themeId?: string;
  /** Not used by the view: the pane's appearance bar changes the tab's theme. */
  onThemeChange?: (themeId: string) => void;
}

interface Colours {
  text: string;
  dim: string;
  border: string;
  root: CSSProperties;
}

function coloursOf(themeId: string | undefined): Colours {
  const theme = getChartTheme(themeId);
  if (!theme) return { text: "var(--text)", dim: "var(--text-dim)", border: "var(--border)", root: {} };
  const { background, text, grid } = theme.colors;
  return { text, dim: `${text}99`, border: grid, root: { background, color: text } };
}

const NONE: readonly never[] = [];

export function NotificationsTab({ tab, allTabs = NONE, notificationLog = NONE, appTheme, themeId }: NotificationsTabProps) {
  const { t } = useI18n();
  const [collapsed, setCollapsed] = useState(false);
  const rules = useMemo(() => collectActiveAlertRules(allTabs), [allTabs]);
  const newestFirst = useMemo(() => notificationLog.slice().reverse(), [notificationLog]);
  const colours = coloursOf(themeId);

  // a grown log brings the newest entry into view
  const body = useRef<HTMLDivElement>(null);
  const seen = useRef(notificationLog.length);
  useLayoutEffect(() => {
    if (notificationLog.length > seen.current && body.current) body.current.scrollTop = 0;
    seen.current = notificationLog.length;
  }, [notificationLog.length]);

  return (
    <div
      className="notifications-tab flex h-full min-h-0 flex-col text-[12px]"
      data-tab-id={tab.id}
      data-app-theme={appTheme}
      style={colours.root}
    >
      <div className="flex items-center gap-1.5 border-b px-3 py-2" style={{ borderColor: colours.border }}>
        <span className="font-semibold">{t("notif.title")}</span>
        <span className="notif-count" style={{ color: colours.dim }}>
          ({notificationLog.length})
        </span>
      </div>
      <div ref={body} className="notif-body min-h-0 flex-1 overflow-y-auto">
        {rules.length > 0 && (
          <div className="notif-rules border-b" style={{ borderColor: colours.border }}>
            <button
              type="button"
              className="notif-rules-toggle flex w-full cursor-pointer items-center gap-1.5 px-3 py-1.5 text-left"
              aria-expanded={!collapsed}
              onClick={() => setCollapsed((c) => !c)}
            >
              <span>{collapsed ? "▶" : "▼"}</span>
              <span>{t("notif.activeRules")}</span>
              <span style={{ color: "var(--accent)" }}>({rules.length})</span>
            </button>
            {!collapsed &&
              rules.map((r, i) => (
                <div key={`${r.tabId}-${i}`} className="notif-rule flex min-w-0 items-center gap-1.5 px-3 py-1">
                  <span className="min-w-0 flex-1 truncate" style={{ color: colours.dim }}>
                    <span className="font-mono" style={{ color: colours.text }}>
                      {r.symbol}
                    </span>
                    {" | "}
                    {r.indicatorLabel}
                    {" | "}
                    <span style={{ color: colours.text }}>{t(r.eventLabel)}</span>
                  </span>
                  <span className="shrink-0 text-[10px]" style={{ color: colours.dim }}>
                    {modeLabel(r.mode, t)}
                  </span>
                  <span className="shrink-0 text-[10px]" style={{ color: colours.dim }}>
                    {soundLabel(r.sound)}
                  </span>
                </div>
              ))}
          </div>
        )}
        {rules.length === 0 && notificationLog.length === 0 ? (
          <div className="notif-empty flex h-full items-center justify-center" style={{ color: colours.dim }}>
            {t("notif.empty")}
          </div>
        ) : (
          newestFirst.map((entry) => {
            const kind = notificationKind(entry.kind);
            return (
              <div
                key={entry.id}
                className="notif-entry border-b px-3 py-1.5"
                data-kind={entry.kind}
                style={{ borderColor: colours.border }}
              >
                <div className="flex min-w-0 items-center gap-2">
                  <span className="notif-time w-[60px] shrink-0 font-mono tabular-nums" style={{ color: colours.dim }}>
                    {formatLogTime(entry.timestamp)}
                  </span>
                  <span className="notif-icon w-[18px] shrink-0 text-center" title={kind ? t(kind.label) : undefined}>
                    {kind?.icon}
                  </span>
                  <span className="notif-title min-w-0 flex-1 truncate font-medium">{entry.title}</span>
                  <span className="notif-symbol shrink-0" style={{ color: colours.dim }}>
                    {entry.symbol}
                  </span>
                </div>
                <div className="notif-message truncate pl-[94px]" style={{ color: colours.dim }}>
                  {entry.message}
                </div>
              </div>
            );
          })
        )}
      </div>
    </div>
  );
}
