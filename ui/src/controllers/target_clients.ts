// The page's two target clients over the back end's link commands. Each refuses a second capture or
// command while one runs, cuts the first complete PROF-BIN packet out of a capture reply, and
// marks itself disconnected when a failure means that the target is gone. Failures are raised as
// Error objects carrying the back end's (or the client's own) text unchanged.

import type { Bridge } from "../bridge/types.ts";
import { checkTargetAck } from "../model/target/ack.ts";
import type { TargetCommandWord } from "../model/target/ack.ts";
import { parseTcpEndpoint } from "../model/target/endpoint.ts";
import { failureText, isTargetDisconnectError } from "../model/target/lost_target.ts";
import { cutProfPacket, incompleteResponseText } from "../model/target/packet_cut.ts";
import { isCaptureProgress } from "../model/target/transports.ts";
import type { CaptureProgress } from "../model/target/transports.ts";

export type ProgressCallback = (progress: CaptureProgress) => void;

/**
 * A reply byte array from the back end as bytes; anything but an array is refused. The conversion
 * is the engine's own (a capture answers up to 4 MiB, and a per-element loop here would hold the
 * page for tens of milliseconds); the back end answers integers 0..255 only.
 */
export function replyBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (!Array.isArray(value)) throw new Error("The target link answered something other than bytes.");
  return new Uint8Array(value as number[]);
}

interface LinkCommands {
  disconnect: string;
  capture: string;
  command: string;
  notOpen: string;
  captureBusy: string;
  commandBusy: string;
}

abstract class TargetClientBase {
  connected = false;
  capturing = false;

  protected constructor(
    protected readonly bridge: Bridge,
    private readonly names: LinkCommands,
  ) {}

  /** Clears what a lost link leaves behind (the TCP client also forgets its endpoint). */
  protected markDisconnected(): void {
    this.connected = false;
  }

  /** Closes the link: the page's side is cleared whether or not the back end's disconnect fails. */
  async close(): Promise<void> {
    try {
      await this.bridge.invoke(this.names.disconnect);
    } catch (e) {
      throw new Error(failureText(e), { cause: e });
    } finally {
      this.markDisconnected();
    }
  }

  private async exclusive<T>(busyText: string, work: () => Promise<T>): Promise<T> {
    if (!this.connected) throw new Error(this.names.notOpen);
    if (this.capturing) throw new Error(busyText);
    this.capturing = true;
    try {
      return await work();
    } catch (e) {
      if (isTargetDisconnectError(e)) this.markDisconnected();
      throw new Error(failureText(e), { cause: e });
    } finally {
      this.capturing = false;
    }
  }

  /** The bytes of the first complete PROF-BIN packet that the target sends for "prof-dump". */
  captureBinaryDump(timeoutMs: number, onProgress?: ProgressCallback): Promise<Uint8Array> {
    return this.exclusive(this.names.captureBusy, async () => {
      const progress = this.bridge.channel<unknown>((message) => {
        if (onProgress && isCaptureProgress(message)) onProgress(message);
      });
      const reply = replyBytes(await this.bridge.invoke(this.names.capture, { timeoutMs, progress }));
      const packet = cutProfPacket(reply);
      if (!packet) throw new Error(incompleteResponseText(reply.length));
      return packet;
    });
  }

  /** Sends a target command word and answers the reply as text. */
  executeCommand(word: TargetCommandWord): Promise<string> {
    return this.exclusive(this.names.commandBusy, async () => {
      const reply = replyBytes(await this.bridge.invoke(this.names.command, { command: word }));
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
      notOpen: "Serial port is not open",
      captureBusy: "A serial capture is already in progress",
      commandBusy: "A serial operation is already in progress",
    });
  }

  async requestAndOpen(baudRate: number, portName: string): Promise<void> {
    if (portName === "") throw new Error("Select a serial port before connecting.");
    try {
      await this.bridge.invoke("serial_connect", { portName, baudRate });
    } catch (e) {
      throw new Error(failureText(e), { cause: e });
    }
    this.connected = true;
  }
}

export class TcpTargetClient extends TargetClientBase {
  endpoint = "";

  constructor(bridge: Bridge) {
    super(bridge, {
      disconnect: "tcp_disconnect",
      capture: "tcp_capture",
      command: "tcp_target_command",
      notOpen: "TCP socket is not open",
      captureBusy: "A TCP capture is already in progress",
      commandBusy: "A TCP operation is already in progress",
    });
  }

  protected override markDisconnected(): void {
    this.connected = false;
    this.endpoint = "";
  }

  getEndpoint(): string {
    return this.endpoint;
  }

  async requestAndOpen(endpointText: string): Promise<void> {
    const parsed = parseTcpEndpoint(endpointText);
    if (!parsed.ok) throw new Error(parsed.error);
    try {
      await this.bridge.invoke("tcp_connect", { endpoint: parsed.value.endpoint });
    } catch (e) {
      throw new Error(failureText(e), { cause: e });
    }
    this.connected = true;
    this.endpoint = parsed.value.endpoint;
  }
}

export interface TargetClients {
  serial: SerialTargetClient;
  tcp: TcpTargetClient;
}

const clientsByBridge = new WeakMap<Bridge, TargetClients>();

/** The page's one pair of clients for a bridge. */
export function targetClients(bridge: Bridge): TargetClients {
  let clients = clientsByBridge.get(bridge);
  if (!clients) {
    clients = { serial: new SerialTargetClient(bridge), tcp: new TcpTargetClient(bridge) };
    clientsByBridge.set(bridge, clients);
  }
  return clients;
}
