import type { ReactNode } from "react";

const boxClass = "rounded-lg border border-[var(--panel-border)] bg-[var(--surface)]/40 p-4";
const titleClass =
  "text-[11px] font-semibold uppercase tracking-wide text-[var(--text-dim)] mb-3 pb-2 border-b border-[var(--panel-border)]";
const bodyClass = "space-y-2.5";

export function sectionClassName(className = ""): string {
  return `${boxClass} ${className}`.trim();
}

export function SettingsSection({ title, children, className = "" }: { title: string; children?: ReactNode; className?: string }) {
  return (
    <section className={sectionClassName(className)}>
      <h3 className={titleClass}>{title}</h3>
      <div className={bodyClass}>{children}</div>
    </section>
  );
}
