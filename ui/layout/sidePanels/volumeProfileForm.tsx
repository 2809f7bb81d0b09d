// The volume profile's settings form where an indicator popover shows the record of
// the session volume profile: the colours come from the tab's chart theme ("dark"
// without one), and every reported record is merged over the stored one.

import type { ReactNode } from "react";
import { VolumeProfileSettingsForm } from "../../drawing/profiles/VolumeProfileSettingsForm";
import { getChartTheme } from "../../platform/themes/chartThemes";

type Rec = Record<string, unknown>;

export function renderVolumeProfileForm({ record, themeId, onChange }: { record: Rec; themeId?: string; onChange: (record: Rec) => void }): ReactNode {
  const colors = getChartTheme(themeId || "dark")?.colors as unknown as Rec | undefined;
  return <VolumeProfileSettingsForm settings={record} themeColors={colors} onChange={onChange} />;
}
