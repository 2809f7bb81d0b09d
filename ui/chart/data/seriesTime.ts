// Time keys of cached rows and the interval length that sizes the chunks of long
// volume histories. The interval rule here is the cache's own: it reads seconds
// and is not case-sensitive, unlike the bar-length rule of the chart helpers.

/** A time of 1e12 or more is milliseconds (floored to seconds); anything smaller is seconds already. */
export function toSeconds(t: number): number {
  return t >= 1e12 ? Math.floor(t / 1000) : t;
}

const UNIT_SECONDS: Record<string, number> = { s: 1, m: 60, h: 3600, d: 86_400, w: 604_800 };

/** Digits and one of s, m, h, d, w (any case); any other text counts as 900 seconds. */
export function chunkIntervalSeconds(interval: string): number {
  const m = /^(\d+)([smhdw])$/.exec(String(interval).toLowerCase());
  return m ? Number(m[1]) * UNIT_SECONDS[m[2]] : 900;
}

const CHUNK_DAYS: readonly [maxSeconds: number, days: number][] = [
  [60, 2],
  [180, 3],
  [300, 5],
  [900, 7],
  [1800, 14],
  [3600, 30],
  [7200, 60],
  [14_400, 90],
];

/** Days of history that one volume request of the streaming connector covers (its chunk is one day less). */
export function volumeChunkDays(interval: string): number {
  const s = chunkIntervalSeconds(interval);
  for (const [max, days] of CHUNK_DAYS) if (s <= max) return days;
  return 180;
}

export const DAY_MS = 86_400_000;

/** The chunk length in ms of a streaming volume fetch: (days − 1) days. */
export function volumeChunkMs(interval: string): number {
  return (volumeChunkDays(interval) - 1) * DAY_MS;
}
