// The calendar event record the backend's calendar commands answer, and the local
// week arithmetic the polling and the calendar tab share.

export interface EconomicEvent {
  title: string;
  country: string;
  date: string;
  impact: string;
  forecast: string;
  previous: string;
}

/** Local midnight of the Monday of `date`'s week (a Sunday belongs to the week before). */
export function weekMonday(date: Date): Date {
  const day = date.getDay();
  const back = day === 0 ? 6 : day - 1;
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() - back);
}

/** The local calendar date moved by `n` days. */
export function addDays(date: Date, n: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + n);
}

const two = (n: number) => String(n).padStart(2, "0");

/** The local date as YYYY-MM-DD. */
export function dayText(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, "0")}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}
