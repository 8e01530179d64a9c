// The page's names for the event type byte of a stream event. DROP (5) has no entry: nothing in the
// page acts on it, though the decoders still name it.

export const STREAM_EVENT = {
  ENTER: 1,
  EXIT: 2,
  SWITCH: 3,
  EPOCH: 4,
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
