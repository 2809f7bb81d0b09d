// Our chart kit: Canvas 2D surfaces, axes, series, heatmap, annotations and modifiers.
export * from "./core";
export * from "./coords";
export * from "./data";
export * from "./decimate";
export * from "./labels";
export * from "./axes";
export * from "./series";
export * from "./heatmap";
export * from "./annotations";
export * from "./modifiers";
export * from "./surface";
