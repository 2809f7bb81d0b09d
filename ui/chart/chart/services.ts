// The services the chart uses of the floors below it, gathered in one place: the
// bridge, the language, the connector context and descriptors, tick sizes, price
// texts, the chart themes and the configuration's record types.

export { hasBackend, invoke, listen, errorText } from "../../platform/bridge/bridge";
export { useI18n } from "../../platform/i18n/I18nProvider";
export { useConnectorContext } from "../../connectors/ConnectorProvider";
export { connectorCapabilities as getConnectorCapabilities, getConnectorDescriptor } from "../../connectors/descriptors";
export { clusterPriceStep, fetchTickSize as loadTickSize, formatPrice, getBaseTick, getCachedTickSize } from "../../connectors/tickSizes";
export { appThemeTone, normalizeAppTheme } from "../../platform/themes/appThemes";
export { chartThemeForAppTheme, getChartTheme, type ChartColors, type ChartTheme } from "../../platform/themes/chartThemes";
export { isObject, type Json } from "../../platform/values";
export type { TabConfig } from "../../config/schema";
export type { PriceAlert } from "../../alerts/priceAlerts";
