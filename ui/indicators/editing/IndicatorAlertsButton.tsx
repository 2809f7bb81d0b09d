// The "Notifications" button of a form: it opens the alert rule dialog of its
// indicator and shows how many of the record's rules are on.

import { Bell } from "lucide-react";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { indicatorAlertDefsByKey } from "../alertDefs";
import { enabledRuleCount } from "./alertRules";

export function IndicatorAlertsButton({ indicatorKey, record, onToggle }: { indicatorKey: string; record: Record<string, unknown>; open: boolean; onToggle: () => void }) {
  const { t } = useI18n();
  if (!indicatorAlertDefsByKey(indicatorKey)) return null;
  const n = enabledRuleCount(record.alertRules);
  return (
    <button
      type="button"
      data-alerts-button=""
      className="app-icon-btn flex items-center gap-1.5 self-start text-[12px]"
      style={{ color: n > 0 ? "var(--accent)" : "var(--text-dim)" }}
      title={t("ind.alertConfigTooltip")}
      onClick={onToggle}
    >
      <Bell size={14} />
      <span>{t("ind.alertsBtn")}</span>
      {n > 0 && <span className="font-medium">({n})</span>}
    </button>
  );
}
