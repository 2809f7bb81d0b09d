// What the working area borrows from the application root, handed down once through
// a context instead of through the props of every level: the side-panel store, the
// application settings entry, the per-tab refresh marks, the price reports, the two
// alert entries, the toasts and the notification log, the latest prices and the
// calendar events. The layout and its panes read what they need with useWorkingArea.

import { createContext, useContext, type ReactNode } from "react";
import type { DrawingAlertShape, IndicatorAlertEvent } from "../alerts/alertHub";
import type { NotificationEntry } from "../alerts/notifications";
import type { EconomicEvent } from "../calendar/calendarEvents";
import type { AlertToastItem } from "../platform/notices/toastModel";
import type { PanelStore } from "./panelStore";

type TabId = string;

export interface WorkingArea {
  /** Which tab each side panel is open for. */
  panels: PanelStore;
  /** Opens the application settings panel. */
  openGlobalSettings: () => void;
  /** Per tab, how often it was asked to reload; a pane reloads when its count grows. */
  refreshByTab: Readonly<Record<TabId, number>>;
  /** The tab marked as refreshing for a moment after its refresh. */
  refreshingTabId: TabId | null;
  onRefresh: (tabId: TabId) => void;
  /** The last price of a chart's symbol. */
  onPriceUpdate: (symbol: string, price: number) => void;
  onIndicatorAlert: (event: IndicatorAlertEvent) => void;
  onDrawingAlert: (shape: DrawingAlertShape, tabId?: TabId) => void;
  alertToasts: readonly AlertToastItem[];
  onDismissToast: (toastId: string) => void;
  lastPriceBySymbol: Readonly<Record<string, number>>;
  notificationLog: readonly NotificationEntry[];
  economicEvents: readonly EconomicEvent[];
}

const WorkingAreaContext = createContext<WorkingArea | null>(null);

export function WorkingAreaProvider({ value, children }: { value: WorkingArea; children?: ReactNode }) {
  return <WorkingAreaContext.Provider value={value}>{children}</WorkingAreaContext.Provider>;
}

export function useWorkingArea(): WorkingArea {
  const v = useContext(WorkingAreaContext);
  if (!v) throw new Error("useWorkingArea must be used within WorkingAreaProvider");
  return v;
}
