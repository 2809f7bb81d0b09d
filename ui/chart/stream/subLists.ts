// The four subscription lists that the workspace hands to StreamProvider,
// built from every open tab (of any kind) on each render.
import { DEFAULT_STREAM_EXCHANGE, type StreamSub } from "./keys";

/** The tab fields the lists read. */
export interface StreamTabFields {
  symbol?: string;
  interval?: string;
  exchange?: string;
  connectorId?: string;
  presetId?: string;
}

export interface StreamSubLists {
  subs: StreamSub[];
  volumesSubs: StreamSub[];
  streamingSubs: StreamSub[];
  streamingVolumesSubs: StreamSub[];
}

const NO_VOLUMES = new Set(["candles", "heatmap"]);

function entry(tab: StreamTabFields): StreamSub {
  const ex = tab.exchange ?? "";
  return {
    symbol: tab.symbol ?? "",
    interval: tab.interval ?? "",
    exchange: ex === "" || ex.includes("-") ? DEFAULT_STREAM_EXCHANGE : ex,
  };
}

/** Duplicates stay: the backend collapses them. */
export function buildStreamSubLists(
  tabs: readonly StreamTabFields[],
  enabled: { zuv: boolean; streaming: boolean },
): StreamSubLists {
  const out: StreamSubLists = { subs: [], volumesSubs: [], streamingSubs: [], streamingVolumesSubs: [] };
  for (const tab of tabs) {
    const connector = tab.connectorId ?? "";
    const isZuv = connector === "" || connector === "zuv";
    const isStreaming = connector === "streaming";
    if (!(isZuv && enabled.zuv) && !(isStreaming && enabled.streaming)) continue;
    const sub = entry(tab);
    const volumes = !NO_VOLUMES.has(tab.presetId ?? "");
    if (isZuv) {
      out.subs.push(sub);
      if (volumes) out.volumesSubs.push(sub);
    } else {
      out.streamingSubs.push(sub);
      if (volumes) out.streamingVolumesSubs.push(sub);
    }
  }
  return out;
}
