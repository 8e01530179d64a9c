// The page's two target clients over the back end's link commands, services of the page (one pair
// per services container). Each refuses a second capture or command while one runs and cuts the
// first complete PROF-BIN packet out of a capture reply. Whether a link is open is the store's fact
// (`target.connected`): the controllers call a client only while it says so, and mark the link closed
// when a failure means that the target is gone. Failures are raised as Error objects carrying the
// back end's (or the client's own) text unchanged.

import { callCommand } from "../bridge/commands.ts";
import type { Bridge } from "../bridge/types.ts";
import { checkTargetAck } from "../model/target/ack.ts";
import type { TargetCommandWord } from "../model/target/ack.ts";
import { parseTcpEndpoint } from "../model/target/endpoint.ts";
import { failureText } from "../model/target/lost_target.ts";
import { cutProfPacket, incompleteResponseText } from "../model/target/packet_cut.ts";
import { isCaptureProgress } from "../model/target/transports.ts";
import type { CaptureProgress } from "../model/target/transports.ts";

export type ProgressCallback = (progress: CaptureProgress) => void;

/**
 * A reply byte array from the back end as bytes. The conversion is the engine's own (a capture
 * answers up to 4 MiB, and a per-element loop here would hold the page for tens of milliseconds);
 * the back end answers integers 0..255 only.
 */
export function replyBytes(value: number[] | Uint8Array): Uint8Array {
  return value instanceof Uint8Array ? value : new Uint8Array(value);
}

/** The commands of one link kind, in the typed command map. */
interface LinkCommands {
  disconnect: "serial_disconnect" | "tcp_disconnect";
  capture: "serial_capture" | "tcp_capture";
  command: "serial_target_command" | "tcp_target_command";
  captureBusy: string;
  commandBusy: string;
}

abstract class TargetClientBase {
  /** A capture or a command is in flight on this link. */
  capturing = false;

  protected constructor(
    protected readonly bridge: Bridge,
    private readonly names: LinkCommands,
  ) {}

  /** Closes the link on the back end's side; a failure is passed on. */
  async close(): Promise<void> {
    try {
      await callCommand(this.bridge, this.names.disconnect, {});
    } catch (e) {
      throw new Error(failureText(e), { cause: e });
    }
  }

  private async exclusive<T>(busyText: string, work: () => Promise<T>): Promise<T> {
    if (this.capturing) throw new Error(busyText);
    this.capturing = true;
    try {
      return await work();
    } catch (e) {
      throw new Error(failureText(e), { cause: e });
    } finally {
      this.capturing = false;
    }
  }

  /** The bytes of the first complete PROF-BIN packet that the target sends for "prof-dump". */
  captureBinaryDump(timeoutMs: number, onProgress?: ProgressCallback): Promise<Uint8Array> {
    return this.exclusive(this.names.captureBusy, async () => {
      // Messages come from outside the page: each is checked before it is passed on.
      const progress = this.bridge.channel<CaptureProgress>((message) => {
        if (onProgress && isCaptureProgress(message)) onProgress(message);
      });
      const reply = replyBytes(await callCommand(this.bridge, this.names.capture, { timeoutMs, progress }));
      const packet = cutProfPacket(reply);
      if (!packet) throw new Error(incompleteResponseText(reply.length));
      return packet;
    });
  }

  /** Sends a target command word and answers the reply as text. */
  executeCommand(word: TargetCommandWord): Promise<string> {
    return this.exclusive(this.names.commandBusy, async () => {
      const reply = replyBytes(await callCommand(this.bridge, this.names.command, { command: word }));
      return new TextDecoder("utf-8", { fatal: false }).decode(reply);
    });
  }

  /** Sends a command word and answers the status-line text of its acknowledgement. */
  async acknowledgedCommand(word: TargetCommandWord): Promise<string> {
    const got = checkTargetAck(word, await this.executeCommand(word));
    if (!got.ok) throw new Error(got.error);
    return got.value;
  }
}

export class SerialTargetClient extends TargetClientBase {
  constructor(bridge: Bridge) {
    super(bridge, {
      disconnect: "serial_disconnect",
      capture: "serial_capture",
      command: "serial_target_command",
      captureBusy: "A serial capture is already in progress",
      commandBusy: "A serial operation is already in progress",
    });
  }

  async requestAndOpen(baudRate: number, portName: string): Promise<void> {
    if (portName === "") throw new Error("Select a serial port before connecting.");
    try {
      await callCommand(this.bridge, "serial_connect", { portName, baudRate });
    } catch (e) {
      throw new Error(failureText(e), { cause: e });
    }
  }
}

export class TcpTargetClient extends TargetClientBase {
  constructor(bridge: Bridge) {
    super(bridge, {
      disconnect: "tcp_disconnect",
      capture: "tcp_capture",
      command: "tcp_target_command",
      captureBusy: "A TCP capture is already in progress",
      commandBusy: "A TCP operation is already in progress",
    });
  }

  /** Opens the link to the endpoint the text names; answers that endpoint in its normal form. */
  async requestAndOpen(endpointText: string): Promise<string> {
    const parsed = parseTcpEndpoint(endpointText);
    if (!parsed.ok) throw new Error(parsed.error);
    try {
      await callCommand(this.bridge, "tcp_connect", { endpoint: parsed.value.endpoint });
    } catch (e) {
      throw new Error(failureText(e), { cause: e });
    }
    return parsed.value.endpoint;
  }
}

export interface TargetClients {
  serial: SerialTargetClient;
  tcp: TcpTargetClient;
}

/** The pair of clients over `bridge`; the services container holds the page's one pair. */
export function createTargetClients(bridge: Bridge): TargetClients {
  return { serial: new SerialTargetClient(bridge), tcp: new TcpTargetClient(bridge) };
}
