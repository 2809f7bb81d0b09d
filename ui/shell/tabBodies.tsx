// The body component of each tab kind, handed to the workspace by the root (the
// only folder that imports the features). Kinds not listed show the workspace's
// placeholder body.

import { NotificationsTab } from "../alerts/NotificationsTab";
import type { TabConfig } from "../config/schema";
import type { TabBodies, TabBodyProps } from "../layout/TabBody";
import { useWorkingArea } from "../layout/WorkingArea";
import { isObject } from "../platform/values";

/** The chart theme a tab's appearance chose, if any. */
function tabThemeId(tab: TabConfig): string | undefined {
  const id = isObject(tab.presetConfig) ? tab.presetConfig.themeId : undefined;
  return typeof id === "string" && id !== "" ? id : undefined;
}

function NotificationsBody({ tab, allTabs, appTheme }: TabBodyProps) {
  const { notificationLog } = useWorkingArea();
  return <NotificationsTab tab={tab} allTabs={allTabs} notificationLog={notificationLog} appTheme={appTheme} themeId={tabThemeId(tab)} />;
}

export const tabBodies: TabBodies = {
  "notifications-tab": NotificationsBody,
};
