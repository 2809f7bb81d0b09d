/**
 * Buffers of deleted objects, handed to the next one made: a layer that replaces its objects
 * whenever a grid's dimensions change would otherwise take megabytes of new memory each time
 * (every page of it faulted in on first write) and leave the old buffers to a full collection.
 * At most `limit` spares are kept; past that the smallest goes.
 */
export class SparePool<T> {
  private readonly spares: T[] = [];
  constructor(
    private readonly sizeOf: (item: T) => number,
    private readonly limit = 2,
  ) {}
  /** The smallest spare that `fits`, taken out of the pool; undefined when none does. */
  take(fits: (item: T) => boolean): T | undefined {
    let best = -1;
    for (let i = 0; i < this.spares.length; i++) {
      const s = this.spares[i];
      if (fits(s) && (best < 0 || this.sizeOf(s) < this.sizeOf(this.spares[best]))) best = i;
    }
    return best >= 0 ? this.spares.splice(best, 1)[0] : undefined;
  }
  give(item: T): void {
    this.spares.push(item);
    if (this.spares.length > this.limit) this.spares.sort((a, b) => this.sizeOf(b) - this.sizeOf(a)).pop();
  }
}
