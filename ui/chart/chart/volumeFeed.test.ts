import { describe, expect, it } from "vitest";
import { EDataChangeType, XyDataSeries } from "../../chartkit";
import { fillVolumes, type VolumeColumns } from "./useChartSurface";

function columns() {
  const up = new XyDataSeries(undefined);
  const down = new XyDataSeries(undefined);
  const seen: EDataChangeType[] = [];
  up.dataChanged.subscribe((t) => seen.push(t));
  return { v: { up, down } as unknown as VolumeColumns, up, down, seen };
}
const bar = (x: number, v: number, o = 1, c = 2) => ({ x, o, h: 3, l: 0, c, v });

describe("volume column feed", () => {
  it("changes the last point in place, appends one, and rebuilds for anything else", () => {
    const { v, up, down, seen } = columns();
    fillVolumes(v, [bar(60, 5), bar(120, 6, 2, 1)]);
    expect([...up.getNativeYValues()]).toEqual([5, 0]);
    expect([...down.getNativeYValues()]).toEqual([0, 6]);
    seen.length = 0;
    fillVolumes(v, [bar(60, 5), bar(120, 7, 2, 1)]);
    expect(seen).toEqual([EDataChangeType.Update]);
    expect([...down.getNativeYValues()]).toEqual([0, 7]);
    seen.length = 0;
    fillVolumes(v, [bar(60, 5), bar(120, 8, 2, 1), bar(180, 1)]);
    expect(seen).toEqual([EDataChangeType.Update, EDataChangeType.Append]);
    expect([...up.getNativeXValues()]).toEqual([60, 120, 180]);
    seen.length = 0;
    // a refetch that changed an older bar's volume
    fillVolumes(v, [bar(60, 9), bar(120, 8, 2, 1), bar(180, 1)]);
    expect(seen[0]).toBe(EDataChangeType.Clear);
    expect([...up.getNativeYValues()]).toEqual([9, 0, 1]);
  });
});
