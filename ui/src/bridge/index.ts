export type { Bridge, Channel, HostBridge, InvokeArgs, InvokeOptions } from "./types.ts";
export { browserBridge, detectBridge, errorText, hostBridge, kNoShellText } from "./client.ts";
export { createFakeBridge } from "./fake.ts";
export type { FakeBridge, FakeCall, FakeHandler } from "./fake.ts";
export { callCommand } from "./commands.ts";
export type * from "./commands.ts";
