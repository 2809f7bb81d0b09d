// The interface's import directions, checked by `npm run depcruise` (scripts/test runs it).
//
// Floors, lowest first; a folder imports only its own floor and the floors below it:
//
//   platform     bridge (+ fake), storage, value helpers, dictionaries, themes, styles,
//                widgets, toasts: imports nothing else of the application
//   config       typed configuration schema, migration, persistence, workspaces, secrets
//   connectors   connector descriptors, context, request queues, tick sizes
//   chartkit     our chart kit: imports nothing of the application at all
//   features     see the table below; each one imports platform, config and connectors
//                and the features (or the chart kit) its row names, never the root
//   shell        the root: start-up screen, settings panel, update notice, wiring; the only
//                folder that imports every feature (and the only one nothing imports)
//
// Features and what each may import besides the three lower floors (a row names only
// rows above it, so there are no cycles by construction):
//
//   indicators   -            (incremental computations: no React, no chart kit)
//   alerts       indicators   (the indicator alert definitions name the rules and events)
//   calendar     alerts       (calendar alerts go through the alert host and Telegram)
//   drawing      alerts       (line alerts), indicators (bar records, price steps), chartkit
//   orderbook    alerts       (order-book store, ladder, level filters, iceberg tracker;
//                             their alerts' sounds and texts are the hub's)
//   chart        indicators, drawing, calendar, alerts, chartkit
//   layout       chart, indicators, drawing, calendar, alerts, orderbook
//
// Test files follow the same rules as the modules beside them.


const FLOORS = ["platform", "config", "connectors"];
const FEATURES = {
  indicators: [],
  alerts: ["indicators"],
  calendar: ["alerts"],
  drawing: ["alerts", "indicators", "chartkit"],
  orderbook: ["alerts"],
  chart: ["indicators", "drawing", "calendar", "alerts", "chartkit"],
  layout: ["chart", "indicators", "drawing", "calendar", "alerts", "orderbook"],
};

const anyOf = (folders) => `^ui/(${folders.join("|")})/`;

/** A rule that lets `folder` import only `allowed` (and itself) of the application's folders. */
function only(folder, allowed, comment) {
  return {
    name: `${folder}-imports-down`,
    comment,
    severity: "error",
    from: { path: `^ui/${folder}/` },
    to: { path: "^ui/", pathNot: anyOf([folder, ...allowed]) },
  };
}

module.exports = {
  forbidden: [
    {
      name: "no-circular",
      comment: "An import cycle ties modules together for good; break it by moving the shared part down.",
      severity: "error",
      from: {},
      to: { circular: true },
    },
    only("platform", [], "platform is the ground floor: it imports nothing else of the application."),
    only("config", ["platform"], "config builds on platform only."),
    only("connectors", ["platform", "config"], "connectors build on platform and config only."),
    only("chartkit", [], "The chart kit imports nothing of the application."),
    ...Object.entries(FEATURES).map(([feature, others]) =>
      only(feature, [...FLOORS, ...others], `${feature} imports the lower floors and only the features of its row.`),
    ),
    {
      name: "only-the-root-imports-the-root",
      comment: "ui/shell is the root; nothing below imports it.",
      severity: "error",
      from: { path: "^ui/", pathNot: "^ui/shell/" },
      to: { path: "^ui/shell/" },
    },
    {
      name: "no-unknown-folder",
      comment: "Every interface module sits in one of the known folders, so that a rule above covers it.",
      severity: "error",
      from: {},
      to: { path: "^ui/", pathNot: anyOf([...FLOORS, "chartkit", ...Object.keys(FEATURES), "shell", "e2e"]) },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "^ui/public/" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
  },
};
