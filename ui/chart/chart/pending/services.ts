// The shell services the chart uses, gathered in one place: the bridge, the
// language, the connector context and descriptors, tick sizes, price texts and
// the chart themes. When these move to their own ground floors only this file
// changes.

export { hasBackend, invoke, listen, errorText } from "../../../shell/bridge";
export { useI18n } from "../../../shell/i18n/I18nProvider";
export { useConnectorContext } from "../../../shell/connectors/ConnectorProvider";
export {
  clusterPriceStep,
  connectorCapabilities as getConnectorCapabilities,
  fetchTickSize as loadTickSize,
  formatPrice,
  getBaseTick,
  getCachedTickSize,
  getConnectorDescriptor,
} from "../../../shell/connectors/descriptors";
export { appThemeTone, normalizeAppTheme } from "../../../shell/themes/appThemes";
export { chartThemeForAppTheme, getChartTheme, type ChartColors, type ChartTheme } from "../../../shell/themes/chartThemes";
export { isObject, type Json } from "../../../shell/config/storage";
export type { TabConfig } from "../../../shell/config/configStore";
export type { PriceAlert } from "../../../alerts/priceAlerts";
