// The page's pre-check of a TCP endpoint text before `tcp_connect` is called. The back end applies
// its own rules to the normalised text afterwards; this check only catches what the user can fix
// in the field, with messages that quote the field.

import { fail, ok } from "../base/result.ts";
import type { Result } from "../base/result.ts";
import { kRttDefaultEndpoint } from "./transports.ts";

export interface TcpEndpoint {
  host: string;
  port: number;
  /** "host:port" with the port as a plain number: what `tcp_connect` receives. */
  endpoint: string;
}

export const kEmptyEndpointText = "Enter a TCP endpoint (host:port) before connecting.";

export function parseTcpEndpoint(text: string): Result<TcpEndpoint> {
  const trimmed = text.trim();
  if (trimmed === "") return fail(kEmptyEndpointText);
  const address = trimmed.replace(/^tcp:\/\//i, "").trim();
  const colon = address.lastIndexOf(":");
  if (colon <= 0 || colon === address.length - 1) {
    return fail(`Invalid TCP endpoint "${trimmed}". Expected host:port (e.g. ${kRttDefaultEndpoint}).`);
  }
  const host = address.slice(0, colon).trim();
  const portText = address.slice(colon + 1).trim();
  if (host === "" || /\s/.test(host)) return fail(`Invalid TCP host in "${trimmed}".`);
  if (!/^[0-9]+$/.test(portText)) return fail(`Invalid TCP port "${portText}" in "${trimmed}".`);
  const port = Number(portText);
  if (port < 1 || port > 65535) return fail(`TCP port ${portText} must be between 1 and 65535.`);
  return ok({ host, port, endpoint: `${host}:${port}` });
}
