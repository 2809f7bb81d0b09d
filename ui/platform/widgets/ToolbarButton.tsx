// The small icon button of the pane and tab toolbars: dim, accent-coloured while active.
import type { ReactNode } from "react";

/** The class of a toolbar button that another widget renders (the drawing palette's trigger). */
export const TOOLBAR_BUTTON_CLASS = "flex h-6 shrink-0 cursor-pointer items-center rounded px-1.5 hover:bg-white/10";

export interface ToolbarButtonProps {
  title: string;
  onClick: () => void;
  children: ReactNode;
  active?: boolean;
  disabled?: boolean;
  className?: string;
}

export function ToolbarButton({ title, onClick, children, active, disabled, className }: ToolbarButtonProps) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active}
      disabled={disabled}
      className={`${className ?? ""} ${TOOLBAR_BUTTON_CLASS} gap-1 text-[12px] disabled:cursor-default disabled:opacity-40`}
      style={{ color: active ? "var(--accent)" : "var(--text-dim)" }}
      onClick={onClick}
    >
      {children}
    </button>
  );
}
