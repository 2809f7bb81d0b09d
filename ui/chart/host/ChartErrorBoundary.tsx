// Confines a chart failure to its tab: from the first failure on, the boundary
// shows its fallback (or the chart error notice) until it is mounted afresh.

import { Component, type ErrorInfo, type ReactNode } from "react";
import { useI18n } from "../chart/services";

export function ChartErrorFallback({ error }: { error: unknown }) {
  const { t } = useI18n();
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  const stack = error instanceof Error ? error.stack : undefined;
  return (
    <div className="chart-error-fallback flex h-full w-full flex-col items-center justify-center gap-2 p-4 text-center text-[var(--text-dim)]" role="alert">
      <div>
        {t("chartError.title")}: {message || t("chartError.unknown")}
      </div>
      {stack && <pre className="max-h-32 max-w-full overflow-auto text-left text-xs opacity-70">{stack}</pre>}
      <div className="text-sm">{t("chartError.tryReload")}</div>
    </div>
  );
}

interface Props {
  children?: ReactNode;
  fallback?: ReactNode;
}

export class ChartErrorBoundary extends Component<Props, { error: unknown; failed: boolean }> {
  state = { error: null as unknown, failed: false };
  static getDerivedStateFromError(error: unknown) {
    return { error, failed: true };
  }
  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("Chart error:", error, info.componentStack);
  }
  render() {
    if (!this.state.failed) return this.props.children;
    return this.props.fallback ?? <ChartErrorFallback error={this.state.error} />;
  }
}
