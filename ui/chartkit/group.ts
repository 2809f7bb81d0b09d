// Vertical groups: surfaces stacked above each other keep their y axes equally wide, so that their
// plot areas line up, and repaint in one shared animation frame.
import { SharedFrame } from "./repaint";

/** What a group needs of a surface. */
export interface GroupMember {
  readonly isDeleted: boolean;
  verticalGroup?: ChartVerticalGroup;
  /** Asks the member for a repaint (and with it a new layout). */
  invalidateElement(): void;
}

export class ChartVerticalGroup {
  /** The animation frame the members' repaints run in. */
  readonly frame = new SharedFrame();
  private widths = new Map<GroupMember, { left: number; right: number }>();
  private shared = { left: 0, right: 0 };
  addSurfaceToGroup(surface: GroupMember): void {
    if (surface.isDeleted) return;
    surface.verticalGroup?.removeSurface(surface);
    surface.verticalGroup = this;
    this.widths.set(surface, { left: 0, right: 0 });
    surface.invalidateElement();
  }
  removeSurface(surface: GroupMember): void {
    this.widths.delete(surface);
    if (surface.verticalGroup === this) surface.verticalGroup = undefined;
    this.recompute(undefined);
  }
  get surfaces(): GroupMember[] {
    return [...this.widths.keys()];
  }
  /** Records a member's own axis widths; returns the widths every member uses. */
  sync(surface: GroupMember, left: number, right: number): { left: number; right: number } {
    this.widths.set(surface, { left, right });
    this.recompute(surface);
    return this.shared;
  }
  private recompute(from: GroupMember | undefined): void {
    let left = 0;
    let right = 0;
    for (const w of this.widths.values()) {
      left = Math.max(left, w.left);
      right = Math.max(right, w.right);
    }
    if (left !== this.shared.left || right !== this.shared.right) {
      this.shared = { left, right };
      for (const s of this.widths.keys()) if (s !== from) s.invalidateElement();
    }
  }
}
