// The volume profile settings form in a small popover beside the chart's panel
// buttons: it edits the tab's `volumeProfile` record with the colours of the tab's
// chart theme, and every reported record is merged over the stored one.

import { VolumeProfileSettingsForm } from "../../drawing/profiles/VolumeProfileSettingsForm";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { getChartTheme } from "../../platform/themes/chartThemes";

export interface VolumeProfilePopoverProps {
  /** The tab's stored record (none when the tab has none). */
  record: Record<string, unknown> | undefined;
  /** The tab's chart theme; "dark" when it has none. */
  themeId?: string;
  onChange: (next: Record<string, unknown>) => void;
}

const EMPTY: Record<string, unknown> = {};

export function VolumeProfilePopover({ record, themeId, onChange }: VolumeProfilePopoverProps) {
  const { t } = useI18n();
  const colors = getChartTheme(themeId || "dark")?.colors as unknown as Record<string, unknown> | undefined;
  return (
    <div
      className="volume-profile-popover glass-panel absolute rounded-lg border border-[var(--border)] bg-[var(--surface-elevated,var(--surface))] text-[var(--text)] shadow-xl"
      style={{ zIndex: 50, width: 340, maxWidth: "92vw", right: 0, top: "calc(100% + 4px)", animation: "popIn 120ms ease-out" }}
      role="dialog"
      aria-label={t("indLabel.volumeProfile")}
    >
      <VolumeProfileSettingsForm settings={record ?? EMPTY} themeColors={colors} onChange={onChange} />
    </div>
  );
}
