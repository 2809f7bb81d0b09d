// Light and dark themes: the colours a surface paints its background, grid, axes and labels with.

export interface ThemeProvider {
  type: "Dark" | "Light";
  background: string;
  majorGridLineColor: string;
  minorGridLineColor: string;
  labelColor: string;
  axisBorderColor: string;
  axisBackground: string;
  fontFamily: string;
}

export class ChartJSDarkTheme implements ThemeProvider {
  type = "Dark" as const;
  background = "#1c1c1e";
  majorGridLineColor = "#2f3136";
  minorGridLineColor = "#232427";
  labelColor = "#a6a7ac";
  axisBorderColor = "#3a3b40";
  axisBackground = "transparent";
  fontFamily = "sans-serif";
}

export class ChartJSLightTheme implements ThemeProvider {
  type = "Light" as const;
  background = "#ffffff";
  majorGridLineColor = "#dcdde1";
  minorGridLineColor = "#eeeff2";
  labelColor = "#4a4b50";
  axisBorderColor = "#c8c9cd";
  axisBackground = "transparent";
  fontFamily = "sans-serif";
}
