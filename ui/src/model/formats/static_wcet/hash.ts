// SHA-256 texts in the static-estimate files and their checks.

/** 64 lower-case hexadecimal digits. */
export function isSha256Hex(text: string): boolean {
  return /^[0-9a-f]{64}$/.test(text);
}

/** The first 12 digits and an ellipsis, as the check details show a hash. */
export function hashPrefix(hex: string): string {
  return hex.slice(0, 12) + "…";
}
