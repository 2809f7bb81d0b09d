// The stream status overlay's state apart from React: it shows after a grace
// time while the zuv connection is down with reconnect attempts under way,
// lists the attempts, and turns into the failed view from the 20th attempt on.

export const OVERLAY_GRACE_MS = 3000;
export const FAILED_AFTER_ATTEMPTS = 20;

export interface OverlayView {
  visible: boolean;
  /** attempt numbers seen, each once, in the order first seen */
  attempts: readonly number[];
  failed: boolean;
}

export const hiddenOverlay: OverlayView = Object.freeze({ visible: false, attempts: Object.freeze([]) as readonly number[], failed: false });

/** Healthy while the zuv connector is off or its stream is connected; the attempt counts only while it is on. */
export function overlayInputs(zuvEnabled: boolean, connected: boolean, reconnectAttempt: number) {
  return { healthy: !zuvEnabled || connected, attempt: zuvEnabled ? reconnectAttempt : 0 };
}

export class OverlayModel {
  private view: OverlayView = hiddenOverlay;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private healthy: boolean | null = null;
  private attempt: number | null = null;

  constructor(private readonly onChange: (view: OverlayView) => void) {}

  get current(): OverlayView {
    return this.view;
  }

  /** Called with the inputs on every render; acts only when one of them changed. */
  update(healthy: boolean, attempt: number): void {
    if (healthy === this.healthy && attempt === this.attempt) return;
    const attemptChanged = attempt !== this.attempt;
    this.healthy = healthy;
    this.attempt = attempt;
    this.cancel();
    let next = this.view;
    if (attemptChanged && attempt > 0) {
      if (!next.attempts.includes(attempt)) next = { ...next, attempts: [...next.attempts, attempt] };
      if (attempt >= FAILED_AFTER_ATTEMPTS && !next.failed) next = { ...next, failed: true };
    }
    if (healthy) next = next.visible || next.attempts.length || next.failed ? hiddenOverlay : next;
    else if (attempt > 0)
      this.timer = setTimeout(() => {
        this.timer = null;
        if (!this.view.visible) this.set({ ...this.view, visible: true });
      }, OVERLAY_GRACE_MS);
    this.set(next);
  }

  /** Cancels a pending show; a later update() starts from its inputs again. */
  dispose(): void {
    this.cancel();
    this.healthy = null;
    this.attempt = null;
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private set(view: OverlayView): void {
    if (view === this.view) return;
    this.view = view;
    this.onChange(view);
  }
}
