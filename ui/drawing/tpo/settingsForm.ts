// The TPO settings panel's storing rules as plain functions: one key set inside
// its section, and what each kind of number field stores for a typed text.

type Rec = Record<string, unknown>;
export type SectionKey = readonly [section: string, key: string];

/** The settings with one key of one section set (a missing or odd section becomes a new object); undefined removes the key. */
export function withSectionKey(settings: Rec, [section, key]: SectionKey, value: unknown): Rec {
  const cur = settings[section];
  const next: Rec = { ...(typeof cur === "object" && cur !== null && !Array.isArray(cur) ? (cur as Rec) : {}) };
  if (value === undefined) delete next[key];
  else next[key] = value;
  return { ...settings, [section]: next };
}

const parse = (text: string): number => {
  const n = text.trim() === "" ? Number.NaN : Number(text);
  return Number.isFinite(n) ? n : Number.NaN;
};

export const numberStore = {
  /** the typed number unchanged; 0 for an empty or odd entry */
  plain: (text: string): number => {
    const n = parse(text);
    return Number.isNaN(n) ? 0 : n;
  },
  /** 0 or an odd entry stores the default */
  orDefault: (text: string, d: number): number => {
    const n = parse(text);
    return Number.isNaN(n) || n === 0 ? d : n;
  },
  /** 0 stores nothing (automatic) */
  zeroAbsent: (text: string): number | undefined => {
    const n = parse(text);
    return Number.isNaN(n) || n === 0 ? undefined : n;
  },
  /** a percentage typed, a fraction stored */
  percent: (text: string): number => {
    const n = parse(text);
    return (Number.isNaN(n) || n === 0 ? 70 : n) / 100;
  },
  /** at least 1 and whole; the symbol's default for 0 or an odd entry */
  ticksPerRow: (text: string, d: number): number => {
    const n = parse(text);
    return Number.isNaN(n) || n === 0 ? d : Math.max(1, Math.round(n));
  },
};

/** The tab's history days from the typed text: empty is automatic, else 1..max after rounding. */
export function historyDaysValue(text: string, max: number): number | undefined {
  if (text.trim() === "") return undefined;
  const n = parse(text);
  if (Number.isNaN(n)) return 1;
  return Math.min(max, Math.max(1, Math.round(n)));
}
