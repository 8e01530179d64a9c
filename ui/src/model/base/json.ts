// Shape checks for values read from JSON text.

/** A JSON object: not null and not an array. */
export function isJsonObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

declare global {
  interface JSON {
    /**
     * A value that JSON.stringify writes as this JSON text, as it stands: how a number beyond 2^53
     * is written with all its digits. The web views the page runs in have it (WebKitGTK, Chromium).
     */
    rawJSON(text: string): object;
  }
}
