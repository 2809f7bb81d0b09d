// The application root's calendar: it keeps the window's events list fresh and raises
// the calendar alerts from it; the root hands the answered list to the layout.

import { useEffect, useRef, useState } from "react";
import type { AlertHost } from "../alerts/host";
import { invoke } from "../platform/bridge/bridge";
import { secretOf } from "../config/secrets";
import { startCalendarAlertCheck, type TelegramSender } from "./calendarAlerts";
import type { EconomicEvent } from "./calendarEvents";
import { startCalendarPolling, type CalendarInvoke } from "./calendarPolling";

const noSend: TelegramSender = () => {};
const bridgeInvoke: CalendarInvoke = (cmd, args) => invoke(cmd, args);

export function useCalendarAlerts(host: AlertHost, send: TelegramSender = noSend, call: CalendarInvoke = bridgeInvoke): EconomicEvent[] {
  const [events, setEvents] = useState<EconomicEvent[]>([]);
  const fired = useRef(new Set<string>()).current;
  const hostRef = useRef(host);
  hostRef.current = host;
  const sendRef = useRef(send);
  sendRef.current = send;

  const config = host.configRef.current;
  const calendarSettings = config.calendarSettings;
  // The live configuration carries the key hydrated from the secret store.
  const apiKey = secretOf(config, "jblankedApiKey") ?? "";
  const alertSounds = config.alertSounds !== false;

  useEffect(() => startCalendarPolling({ invoke: call, apiKey, onEvents: setEvents }), [apiKey, call]);

  useEffect(
    () => startCalendarAlertCheck(() => hostRef.current, (kind, title, body) => sendRef.current(kind, title, body), events, fired),
    [events, calendarSettings, alertSounds, fired],
  );

  return events;
}
