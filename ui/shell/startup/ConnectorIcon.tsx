import { Plug, Server } from "lucide-react";

/** The emblem of a connector: the Zuv service's own mark, a server for the streaming server, a plug for any other. */
export function ConnectorIcon({ id, size = 22 }: { id: string; size?: number }) {
  if (id === "zuv") {
    return (
      <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" className="shrink-0">
        <rect x="1" y="1" width="22" height="22" rx="6" fill="var(--accent)" />
        <path d="M7 7.5h10L7 16.5h10" fill="none" stroke="#fff" strokeWidth="2.2" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
    );
  }
  const Icon = id === "streaming" ? Server : Plug;
  return <Icon size={size} strokeWidth={1.5} aria-hidden="true" className="shrink-0" />;
}
