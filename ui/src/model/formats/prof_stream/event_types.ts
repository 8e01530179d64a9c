// The one table of PROF-STREAM event types: the type byte of an event and its name. The decoder
// names events from it and the page's views and exports match on its codes.

export const STREAM_EVENT = {
  ENTER: 1,
  EXIT: 2,
  SWITCH: 3,
  EPOCH: 4,
  DROP: 5,
  SYNC: 6,
  SLA_BREACH: 7,
  ISR_ENTER: 8,
  ISR_EXIT: 9,
  SYNC_WAIT: 10,
  SYNC_ACQUIRED: 11,
  SYNC_RELEASE: 12,
  SLEEP_ENTER: 13,
  SLEEP_EXIT: 14,
} as const;

export type StreamEventName = keyof typeof STREAM_EVENT;
export type StreamEventCode = (typeof STREAM_EVENT)[StreamEventName];

const kNameByCode: readonly string[] = (() => {
  const names: string[] = [];
  for (const [name, code] of Object.entries(STREAM_EVENT)) names[code] = name;
  return names;
})();

/** The name of an event type; "UNKNOWN(0x..)" for types outside the table. */
export function eventTypeName(type: number): string {
  return kNameByCode[type] ?? `UNKNOWN(0x${(type & 0xff).toString(16).toUpperCase().padStart(2, "0")})`;
}
