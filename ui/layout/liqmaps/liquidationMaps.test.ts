import { describe, expect, it } from "vitest";
import type { TabConfig } from "../../config/schema";
import { frameOrigin, mapGrid, selectedMaps, siteAddresses, toggleMap, type MapSiteId } from "./liquidationMaps";

type Sel = Pick<TabConfig, "liquidationMapsSelected">;

describe("choosing liquidation maps", () => {
  it.each<[MapSiteId[] | undefined, MapSiteId, MapSiteId[] | undefined]>([
    [undefined, "coinperps", ["coinperps"]],
    [["coinperps"], "kuvrel", ["coinperps", "kuvrel"]],
    [["coinperps", "kuvrel"], "coinperps", ["kuvrel"]],
    [["kuvrel"], "kuvrel", undefined],
    [["kuvrel", "coinglass", "counterflow"], "coinperps", ["kuvrel", "coinglass", "counterflow", "coinperps"]],
  ])("%j switching %s gives %j", (before, id, after) => {
    const patch = toggleMap({ liquidationMapsSelected: before }, id);
    expect("liquidationMapsSelected" in patch).toBe(true);
    expect(patch.liquidationMapsSelected).toEqual(after);
  });

  it("reads the stored list without unknown ids or repeats", () => {
    expect(selectedMaps({ liquidationMapsSelected: ["kuvrel", "nope", "kuvrel", "coinglass"] } as unknown as Sel)).toEqual(["kuvrel", "coinglass"]);
    expect(selectedMaps({ liquidationMapsSelected: "kuvrel" } as unknown as Sel)).toEqual([]);
  });
});

describe("the frame grid", () => {
  it.each([
    [0, 0, 0],
    [1, 1, 1],
    [2, 2, 1],
    [3, 3, 1],
    [4, 2, 2],
  ])("%i frames: %i columns by %i rows", (n, columns, rows) => {
    expect(mapGrid(n)).toEqual({ columns, rows });
  });
});

describe("site addresses", () => {
  it("puts each site's page path on the deployment's origin, else on the default", () => {
    const a = siteAddresses({ coinperps: "http://127.0.0.1:4100/", kuvrel: "javascript:alert(1)", coinglass: 5 });
    expect(a.coinperps).toBe("http://127.0.0.1:4100/bitcoin-liquidation-heatmap");
    expect(a.kuvrel).toBe("https://kuvrel.com/");
    expect(a.coinglass).toBe("https://www.coinglass.com/pro/futures/LiquidationHeatMap");
    expect(a.counterflow).toBe("https://www.bitcoincounterflow.com/liquidation-heatmap/");
    expect(siteAddresses(null).coinperps).toBe("https://www.coinperps.com/bitcoin-liquidation-heatmap");
  });

  it.each([
    ["https://a.example/x?y", "https://a.example"],
    ["http://127.0.0.1:9/", "http://127.0.0.1:9"],
    ["file:///etc/passwd", null],
    ["data:text/html,hi", null],
    ["not a url", null],
  ])("%s -> %s", (text, origin) => {
    expect(frameOrigin(text)).toBe(origin);
  });
});
