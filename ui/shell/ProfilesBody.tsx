// A profiles tab in its pane: the TPO chart, and the TPO settings panel over it
// while the pane's settings panel is open for the tab, with the tab templates of
// this kind.

import { useCallback, useMemo, useState } from "react";
import { ProfilesTab, profilesThemeId } from "../chart/host/ProfilesTab";
import { profilesTemplateFromTab, profilesTemplatePatch } from "../chart/host/profileTemplates";
import type { AppConfig, TabConfig } from "../config/schema";
import { getConnectorDescriptor } from "../connectors/descriptors";
import { TpoSettingsModal } from "../drawing/tpo/TpoSettingsModal";
import { usePanelTarget } from "../layout/panelStore";
import type { TabBodyProps } from "../layout/TabBody";
import { useWorkingArea } from "../layout/WorkingArea";
import { normalizeAppTheme } from "../platform/themes/appThemes";
import { isObject } from "../platform/values";
import { chartHostProps } from "./chartHostProps";

function editTab(cfg: AppConfig, tabId: string, edit: (tab: TabConfig) => TabConfig): AppConfig {
  const i = cfg.tabs.findIndex((t) => t.id === tabId);
  if (i < 0) return cfg;
  const tabs = cfg.tabs.slice();
  tabs[i] = edit(cfg.tabs[i]);
  return { ...cfg, tabs };
}

export function ProfilesBody(p: TabBodyProps) {
  const { tab, config, visible } = p;
  const { panels } = useWorkingArea();
  const appTheme = normalizeAppTheme(config.appTheme);
  const tabId = tab.id;
  const open = usePanelTarget(panels, "settings") === tabId;
  const close = useCallback(() => panels.close("settings"), [panels]);
  const [templateName, setTemplateName] = useState("");
  const [selected, setSelected] = useState("");
  const update = p.onConfigUpdate;
  const settings = useMemo(() => {
    const s = isObject(tab.tpoSettings) ? tab.tpoSettings : {};
    return typeof s.themeId === "string" && s.themeId ? s : { ...s, themeId: "dark" };
  }, [tab.tpoSettings]);
  const templates = useMemo(() => (config.tabTemplates ?? []).filter((t) => t.type === "profiles-tab"), [config.tabTemplates]);
  const connector = typeof tab.connectorId === "string" && tab.connectorId ? tab.connectorId : "streaming";
  const maxDays = getConnectorDescriptor(connector)?.maxHistoryDays ?? 89;
  const onSave = useCallback(
    (name: string) =>
      update((cfg) => {
        const cur = cfg.tabs.find((t) => t.id === tabId);
        return cur ? { ...cfg, tabTemplates: [...(cfg.tabTemplates ?? []), profilesTemplateFromTab(cur, name)] } : cfg;
      }),
    [update, tabId],
  );
  const onApply = useCallback(
    (id: string) =>
      update((cfg) => {
        const patch = profilesTemplatePatch(cfg.tabTemplates, id);
        return patch ? editTab(cfg, tabId, (t) => ({ ...t, ...patch })) : cfg;
      }),
    [update, tabId],
  );
  const onDelete = useCallback((id: string) => update((cfg) => ({ ...cfg, tabTemplates: (cfg.tabTemplates ?? []).filter((t) => t.id !== id) })), [update]);
  return (
    <div className="relative flex h-full w-full" data-visible={visible}>
      <ProfilesTab {...chartHostProps(p, appTheme)} themeId={profilesThemeId(tab, config.themeId as string | undefined, appTheme)} />
      <TpoSettingsModal
        open={open}
        embedded
        onClose={close}
        settings={settings}
        onChange={(next) => p.onTabUpdate(tabId, { tpoSettings: next as TabConfig["tpoSettings"] })}
        symbol={tab.symbol}
        historyDays={typeof tab.historyDays === "number" ? tab.historyDays : undefined}
        onHistoryDaysChange={(days) => p.onTabUpdate(tabId, { historyDays: days })}
        maxHistoryDays={maxDays}
        tabTemplates={templates}
        templateName={templateName}
        onTemplateNameChange={setTemplateName}
        selectedTemplateId={selected}
        onSelectedTemplateChange={setSelected}
        onSaveTabTemplate={onSave}
        onApplyTabTemplate={onApply}
        onDeleteTabTemplate={onDelete}
      />
    </div>
  );
}
