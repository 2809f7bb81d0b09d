// Class strings that give the settings forms of every panel one look.
export const settingsLabelClass = "text-[12px] text-[var(--text-dim)] leading-tight";
export const settingsInputClass = "h-7 px-2 rounded panel-input text-[12px] min-w-0";
export const settingsInputSmallClass = "h-6 px-1.5 rounded panel-input text-[11px] min-w-0";
export const settingsButtonClass =
  "h-7 px-3 text-[12px] rounded panel-input cursor-pointer transition-colors hover:bg-[var(--accent)]/15 hover:text-[var(--accent)] hover:border-[var(--accent)]/30";
/** The one main action of a screen or card, filled with the accent colour; sizes come with the caller. */
export const accentButtonClass =
  "rounded bg-[var(--accent)] font-semibold text-white cursor-pointer transition-opacity hover:opacity-90 disabled:cursor-default disabled:opacity-40";
export const settingsButtonSmallClass =
  "h-6 px-2 text-[11px] rounded panel-input cursor-pointer transition-colors hover:bg-[var(--accent)]/15 hover:text-[var(--accent)] hover:border-[var(--accent)]/30";
