// Target operations of the page: connecting and disconnecting the chosen transport, listing serial
// ports, the two target commands, and the transport and link settings the Target menu edits.

import type { ActionContext } from "../core/actions.ts";
import { linkFields } from "../core/state.ts";
import { targetReason } from "../core/reasons.ts";
import { callCommand } from "../bridge/commands.ts";
import type { TargetCommandWord } from "../model/target/ack.ts";
import { failureText, isTargetDisconnectError } from "../model/target/lost_target.ts";
import { chooseDefaultPort, toPortInfo } from "../model/target/ports.ts";
import type { PortInfo } from "../model/target/ports.ts";
import { endpointForTransport, isSerialTransport, linkedTransport } from "../model/target/transports.ts";
import type { TransportId } from "../model/target/transports.ts";
import { handleTargetLost, installLiveCapture, linkClient } from "./capture.ts";
import { reportOperationError, setStatus } from "./feedback.ts";
import { advanceCaptureGeneration, stopLive } from "./generations.ts";
import { beginTargetOperation, endTargetOperation, ensureDemoLoaded } from "./target_ops.ts";

export const kNoDesktopTargetText =
  "Target connections require the desktop app. Open a capture or explore the demo here.";
export const kTargetCommandRefusedText = "Stop capture and wait for target operations before sending a target command.";
export const kResetConfirmText =
  "Reset hardware profiler counters? This discards accumulated target measurements. Saved captures and the current Celqor snapshot will not change.";

const kConnectGuidance =
  "Check the selected port or endpoint and the device permissions (for example the dialout group or udev rules), then connect explicitly again.";

/** Connects the chosen transport, or disconnects the open link. */
export async function toggleTargetConnection(ctx: ActionContext): Promise<void> {
  if (!ctx.services.bridge.isDesktopShell) {
    setStatus(ctx, kNoDesktopTargetText);
    return;
  }
  const wasConnected = ctx.store.getState().target.connected;
  if (!beginTargetOperation(ctx, wasConnected ? "Disconnecting target." : "Connecting target.")) return;
  try {
    const { transport, link, endpoint, baudRate, portName } = ctx.store.getState().target;
    if (wasConnected) {
      advanceCaptureGeneration(ctx);
      stopLive(ctx);
      const client = linkClient(ctx);
      try {
        await client.close();
      } finally {
        // The page's side of the link is closed even when the back end's disconnect failed.
        ctx.store.setState((s) => ({ ...s, target: { ...s.target, ...linkFields(null), live: false } }));
      }
      setStatus(ctx, linkedTransport(link ?? transport).closed);
      return;
    }
    const spec = linkedTransport(transport);
    if (spec.link === "tcp") {
      const opened = await ctx.services.targets.tcp.requestAndOpen(endpoint);
      ctx.store.setState((s) => ({ ...s, target: { ...s.target, ...linkFields(spec.id) } }));
      setStatus(ctx, `Connected to ${spec.target} target on ${opened}. Ready to capture.`);
    } else {
      await ctx.services.targets.serial.requestAndOpen(baudRate, portName);
      ctx.store.setState((s) => ({
        ...s,
        target: { ...s.target, ...linkFields(spec.id), transport: spec.id },
      }));
      setStatus(ctx, `Connected to target on ${portName} (${baudRate} 8N1). Ready to capture.`);
    }
  } catch (error) {
    reportOperationError(ctx, "Target connection failed", failureText(error), kConnectGuidance);
  } finally {
    endTargetOperation(ctx);
  }
}

/** Lists the serial ports and picks the default one; silent (no refusal, no empty-list status) at start. */
export async function refreshPortList(ctx: ActionContext, report = true): Promise<void> {
  if (!ctx.services.bridge.isDesktopShell) return;
  if (!beginTargetOperation(ctx, "Refreshing serial ports.", report)) return;
  try {
    const answer = await callCommand(ctx.services.bridge, "serial_list_ports", {});
    const ports = answer.map(toPortInfo).filter((p): p is PortInfo => p !== null);
    ctx.store.setState((s) => ({
      ...s,
      target: { ...s.target, ports, portName: chooseDefaultPort(ports, s.target.portName) },
    }));
    if (report && ports.length === 0) setStatus(ctx, "No serial ports found. Connect a target and refresh.");
  } catch (error) {
    reportOperationError(
      ctx,
      "Serial port enumeration failed",
      failureText(error),
      "Check the device and its driver, then use Refresh serial ports. Opening a capture does not require hardware.",
    );
  } finally {
    endTargetOperation(ctx);
  }
}

function commandRefused(ctx: ActionContext): boolean {
  return targetReason(ctx.store.getState()) !== null;
}

/** Sends "prof-status" or "prof-reset" (after a confirmation) and shows the acknowledgement. */
export async function sendTargetCommand(ctx: ActionContext, word: TargetCommandWord): Promise<void> {
  if (commandRefused(ctx)) {
    setStatus(ctx, kTargetCommandRefusedText);
    return;
  }
  if (word === "prof-reset") {
    if (!(await ctx.services.confirm(kResetConfirmText))) return;
    // The dialog may have stayed open while the link changed.
    if (commandRefused(ctx)) {
      setStatus(ctx, kTargetCommandRefusedText);
      return;
    }
  }
  if (!beginTargetOperation(ctx, word === "prof-reset" ? "Resetting target counters." : "Querying target status."))
    return;
  try {
    setStatus(ctx, `Sending ${word} to target...`);
    setStatus(ctx, await linkClient(ctx).acknowledgedCommand(word));
  } catch (error) {
    if (isTargetDisconnectError(error)) {
      await handleTargetLost(ctx, error);
    } else {
      reportOperationError(
        ctx,
        "Target command failed",
        failureText(error),
        "Inspect the target before retrying. A failed reset is not automatically resent.",
      );
    }
  } finally {
    endTargetOperation(ctx);
  }
}

/** Selects a transport; the demo loads with the simulator, the TCP transports swap default endpoints. */
export async function changeTransport(ctx: ActionContext, transport: TransportId): Promise<void> {
  if (transport === "USB_CDC") return;
  ctx.store.setState((s) => ({
    ...s,
    target: { ...s.target, transport, endpoint: endpointForTransport(transport, s.target.endpoint) },
  }));
  if (transport === "DEMO_RTOS") await ensureDemoLoaded(ctx);
}

export function setEndpointText(ctx: ActionContext, endpoint: string): void {
  ctx.store.setState((s) => (s.target.connected ? s : { ...s, target: { ...s.target, endpoint } }));
}

export function setBaudRate(ctx: ActionContext, baudRate: number): void {
  ctx.store.setState((s) => (s.target.connected ? s : { ...s, target: { ...s.target, baudRate } }));
}

export function setPortName(ctx: ActionContext, portName: string): void {
  ctx.store.setState((s) => (s.target.connected ? s : { ...s, target: { ...s.target, portName } }));
}

/**
 * Starts the target side of the page: the live loop, and inside the desktop shell a silent port
 * listing at start and whenever the transport becomes serial. Answers the teardown.
 */
export function installTargetRuntime(ctx: ActionContext): () => void {
  const stopLive = installLiveCapture(ctx);
  if (!ctx.services.bridge.isDesktopShell) return stopLive;
  let transport = ctx.store.getState().target.transport;
  if (isSerialTransport(transport)) void refreshPortList(ctx, false);
  const unsubscribe = ctx.store.subscribe(() => {
    const next = ctx.store.getState().target.transport;
    if (next === transport) return;
    transport = next;
    if (isSerialTransport(next)) queueMicrotask(() => void refreshPortList(ctx, false));
  });
  return () => {
    unsubscribe();
    stopLive();
  };
}
