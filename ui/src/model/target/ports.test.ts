import { describe, expect, it } from "vitest";

import { chooseDefaultPort, detectProbeType, toPortInfo, usbIdsText } from "./ports.ts";
import type { PortInfo } from "./ports.ts";

describe("detectProbeType", () => {
  it.each<[string, PortInfo, string | null]>([
    ["the back end's type", { name: "/dev/ttyACM0", label: "x", probeType: "CMSIS-DAP", vid: 0x0483 }, "CMSIS-DAP"],
    ["an unknown back-end type", { name: "/dev/ttyACM0", label: "x", probeType: "OTHER", vid: 0x1366 }, "J-LINK"],
    ["SEGGER vendor id", { name: "/dev/ttyACM0", label: "/dev/ttyACM0", vid: 0x1366 }, "J-LINK"],
    ["ST vendor id over a SEGGER word", { name: "a", label: "a", vid: 0x0483, manufacturer: "SEGGER" }, "ST-LINK"],
    ["a word in the label only", { name: "a", label: "a [x] - STLink v3" }, "ST-LINK"],
    ["Raspberry Pi vendor id", { name: "a", label: "a", vid: 0x2e8a }, "CMSIS-DAP"],
    ["picoprobe product", { name: "a", label: "a", product: "Picoprobe" }, "CMSIS-DAP"],
    ["any vendor id", { name: "a", label: "a", vid: 0x0403 }, "USB-UART"],
    ["usb in the label", { name: "/dev/ttyUSB0", label: "/dev/ttyUSB0" }, "USB-UART"],
    ["a built-in UART", { name: "/dev/ttyS0", label: "/dev/ttyS0" }, null],
  ])("%s", (_name, port, want) => {
    expect(detectProbeType(port)).toBe(want);
  });
});

describe("chooseDefaultPort", () => {
  const uart = { name: "/dev/ttyS1", label: "/dev/ttyS1" };
  const s0 = { name: "/dev/ttyS0", label: "/dev/ttyS0" };
  const ftdi = { name: "/dev/ttyUSB0", label: "/dev/ttyUSB0 [USB-UART]", probeType: "USB-UART", vid: 0x0403 };
  const jlink = { name: "/dev/ttyACM3", label: "/dev/ttyACM3 [J-LINK]", probeType: "J-LINK", vid: 0x1366 };
  const stlink = { name: "/dev/ttyACM9", label: "/dev/ttyACM9 [ST-LINK]", vid: 0x0483 };

  it.each([
    ["no ports", [], "/dev/ttyS0", ""],
    ["no probe, no selection: first by name", [uart, s0], "", "/dev/ttyS0"],
    ["the selection is still listed", [stlink, ftdi, uart], "/dev/ttyS1", "/dev/ttyS1"],
    ["the selection is gone: best probe", [ftdi, jlink, stlink, uart], "/dev/ttyACM0", "/dev/ttyACM9"],
    ["J-LINK before USB-UART", [ftdi, jlink], "", "/dev/ttyACM3"],
  ])("%s", (_name, ports, current, want) => {
    expect(chooseDefaultPort(ports, current, "en")).toBe(want);
  });
});

describe("port records", () => {
  it("keeps the known members and drops nulls", () => {
    expect(toPortInfo({ name: "a", label: "b", vid: 1155, pid: 14152, serialNumber: null, product: "P" })).toEqual({
      name: "a",
      label: "b",
      vid: 1155,
      pid: 14152,
      product: "P",
    });
    expect(toPortInfo({ label: "b" })).toBeNull();
    expect(usbIdsText({ name: "a", label: "a", vid: 0x483, pid: 0x374b })).toBe("(0483:374B)");
    expect(usbIdsText({ name: "a", label: "a", vid: 0x483 })).toBe("");
  });
});
