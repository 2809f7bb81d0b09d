// The body of one tab inside its pane. The root hands in one component per body
// kind (the chart host for charts, the notifications list ...); a kind without
// one shows a plain placeholder until its feature lands.

import { memo, useState, type ComponentType } from "react";
import type { AppConfig, CalendarSettings, TabConfig } from "../config/schema";
import { useI18n } from "../platform/i18n/I18nProvider";
import { randomBase36 } from "../platform/values";
import { labelKind } from "./tabModel";

/** What every body gets; a body reads what its kind needs. */
export interface TabBodyProps {
  tab: TabConfig;
  allTabs: readonly TabConfig[];
  config: AppConfig;
  /** True for the pane's shown tab; hidden bodies stay mounted. */
  visible: boolean;
  appTheme: string;
  startMs: number;
  endMs: number;
  refreshTrigger: number;
  onTabUpdate: (tabId: string, patch: Partial<TabConfig>) => void;
  /** Rewrites the configuration from its latest state. */
  onConfigUpdate: (change: (cfg: AppConfig) => AppConfig) => void;
  onRefreshData: () => void;
  /** A shown tab's last price. */
  onPriceChange: (price: number) => void;
  onMinTickFromApi: (multiplier: number) => void;
  /** Replaces the configuration's calendar settings record. */
  onCalendarSettingsChange: (settings: CalendarSettings) => void;
  /** Toggles maximising the tab's pane. */
  onExpand: () => void;
  isMaximized: boolean;
}

/** Body kind (a tab's `type`, with "heatmap" for heatmap charts) to its component. */
export type TabBodies = Partial<Record<string, ComponentType<TabBodyProps>>>;

const KIND_KEY: Record<string, string> = {
  chart: "layout.chart",
  heatmap: "layout.heatmap",
  "dom-tab": "layout.dom",
  "indicator-widget-tab": "layout.indicatorWidget",
  "profiles-tab": "layout.tpo",
  "liquidation-maps-tab": "layout.liquidationMaps",
  "notifications-tab": "layout.notifications",
  "economic-calendar-tab": "layout.econCalendar",
};

/** The body a kind gets: its own, else (for heatmaps) the chart's, else none. */
export function bodyFor(bodies: TabBodies, tab: TabConfig): ComponentType<TabBodyProps> | undefined {
  const kind = labelKind(tab);
  return bodies[kind] ?? (kind === "heatmap" || tab.type === "dom-tab" ? bodies.chart : undefined);
}

function PlaceholderBody({ tab, visible }: TabBodyProps) {
  const { t } = useI18n();
  // a mark made once per mount: tests see whether a body survived a change of the tree
  const [mountMark] = useState(() => randomBase36(8));
  const kind = labelKind(tab);
  return (
    <div
      className="flex h-full w-full flex-col items-center justify-center gap-1 text-[12px] text-[var(--text-dim)]"
      data-placeholder-body={kind}
      data-mount={mountMark}
      data-visible={visible}
    >
      <span>{t(KIND_KEY[kind] ?? "layout.chart")}</span>
      {tab.symbol && (tab.type === "chart" || tab.type === "profiles-tab" || tab.type === "dom-tab") && (
        <span className="opacity-70">
          {tab.symbol} · {tab.interval}
        </span>
      )}
    </div>
  );
}

export const TabBody = memo(function TabBody(props: TabBodyProps & { bodies: TabBodies }) {
  const { bodies, ...rest } = props;
  const Body = bodyFor(bodies, rest.tab) ?? PlaceholderBody;
  return <Body {...rest} />;
});
