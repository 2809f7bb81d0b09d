// The notification history that the alert hub keeps in memory for the layout.

export interface NotificationEntry {
  id: string;
  timestamp: number;
  kind: string;
  symbol: string;
  title: string;
  message: string;
  tabId?: string;
  interval?: string;
}
