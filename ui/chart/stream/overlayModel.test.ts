import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OverlayModel, overlayInputs, type OverlayView } from "./overlayModel";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function model() {
  const views: OverlayView[] = [];
  const m = new OverlayModel((v) => views.push(v));
  /** The zuv connector on, with this connection state. */
  const status = (connected: boolean, attempt: number) => {
    const i = overlayInputs(true, connected, attempt);
    m.update(i.healthy, i.attempt);
  };
  return { m, views, status };
}

describe("stream status overlay", () => {
  it("shows 3000 ms after the latest new attempt while the connection stays down", () => {
    const { m, status } = model();
    status(true, 0);
    status(false, 0);
    vi.advanceTimersByTime(10_000);
    expect(m.current.visible).toBe(false); // a clean close shows nothing
    status(false, 1);
    vi.advanceTimersByTime(2000);
    status(false, 2); // the grace time starts again
    vi.advanceTimersByTime(2999);
    expect(m.current.visible).toBe(false);
    vi.advanceTimersByTime(1);
    expect(m.current).toEqual({ visible: true, attempts: [1, 2], failed: false });
    status(false, 3);
    expect(m.current.visible).toBe(true); // once visible it stays
    expect(m.current.attempts).toEqual([1, 2, 3]);
  });

  it("turns into the failed view at attempt 20 and resets when the connection opens", () => {
    const { m, status } = model();
    for (let n = 1; n <= 19; n++) status(false, n);
    vi.advanceTimersByTime(3000);
    expect(m.current.failed).toBe(false);
    status(false, 20);
    expect(m.current.failed).toBe(true);
    status(true, 0);
    expect(m.current).toEqual({ visible: false, attempts: [], failed: false });
    status(false, 1);
    expect(m.current.failed).toBe(false);
  });

  it("a connection that opens within the grace time shows nothing", () => {
    const { m, status, views } = model();
    status(false, 1);
    vi.advanceTimersByTime(2500);
    status(true, 0);
    vi.advanceTimersByTime(5000);
    expect(m.current.visible).toBe(false);
    expect(views.some((v) => v.visible)).toBe(false);
  });

  it("never shows while the zuv connector is off, whatever the stream reports", () => {
    const { m } = model();
    for (let n = 1; n < 25; n++) {
      const i = overlayInputs(false, false, n);
      m.update(i.healthy, i.attempt);
    }
    vi.advanceTimersByTime(10_000);
    expect(m.current).toEqual({ visible: false, attempts: [], failed: false });
  });

  it("dispose cancels a pending show; the same inputs afterwards start it again", () => {
    const { m, status } = model();
    status(false, 1);
    m.dispose();
    vi.advanceTimersByTime(5000);
    expect(m.current.visible).toBe(false);
    status(false, 1);
    vi.advanceTimersByTime(3000);
    expect(m.current).toEqual({ visible: true, attempts: [1], failed: false });
  });
});
