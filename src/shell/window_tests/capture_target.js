// Capture from a target in the real window: connect over TCP, capture, name the snapshot from the
// firmware's ELF (caller source lines through the back end's DWARF resolution), live capture until
// the target goes away, then the same capture over a pseudo-terminal serial port.
// The setup provides kTcpEndpoint and kPtyPath.

/** Sets a form control's value as the user's input would (React listens to the input event). */
const setValue = (element, value) => {
  const proto = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value").set.call(element, value);
  element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
};
const byId = (id) => waitFor(() => document.getElementById(id));
const openTargetMenu = async () => {
  const trigger = await waitFor(() => buttons().find((b) => b.textContent.trim().startsWith("Target: ")));
  if (trigger?.getAttribute("aria-expanded") !== "true") trigger?.click();
  await byId("toolbar-target");
};
const badge = (text) => [...document.querySelectorAll(".status-row *")].some((e) => e.textContent.trim() === text);

// Connect over TCP and capture.
await openTargetMenu();
setValue(await byId("target-transport"), "TCP_SOCKET");
await sleep(0);
setValue(await byId("tcp-endpoint"), kTcpEndpoint);
await click("Connect TCP");
check("tcp connected", await waitForStatus(/^Connected to TCP socket target on 127\.0\.0\.1:\d+\. Ready to capture\.$/), statusText());
await click("Capture");
check("tcp capture", await waitForStatus(/^Captured 372 bytes from hardware: PROF-BIN v5, 5 records\. CRC-32 VALID\.$/), statusText());
check("snapshot shown", document.querySelector(".hint-line")?.textContent.startsWith("Snapshot: Hardware capture"));

// The firmware image names the records and resolves the caller sites.
await click("Open");
await click("ELF / Map / Symbols");
check(
  "elf loaded",
  await waitForStatus(/^Loaded \d+ symbols from firmware\.elf \(DWARF source lines active\) for the current run only\. Build checksum matches\.$/),
  statusText(),
);
check("build verified", await waitFor(() => badge("ELF Verified Match"), 3000));
// Caller source lines appear wherever a view shows the records' callers (metrics table, inspector).
if (!document.querySelector(".view-pending")) {
  check("caller source lines", await waitFor(() => /inline_c\.c:\d+/.test(document.body.innerText), 5000), document.body.innerText.slice(0, 400));
}

// Live capture: the target closes its connection after its fourth dump, so three polls land after
// the snapshot above and the fourth finds the target gone.
await click("Live Capture");
check("live poll", await waitForStatus(/^Live hardware poll: 372 bytes, 5 records\. CRC-32 VALID at /), statusText());
const lost = await waitFor(() => document.querySelector('[role="alert"]'), 10000);
check("lost target reported", lost?.textContent.includes("Target disconnected: TCP target closed connection"), lost?.textContent);
check("live flag cleared", button("Live Capture") !== null && button("Stop Capture") === null);
await click("Dismiss error");

// The same capture over a serial port (the pseudo-terminal is not among the listed ports, so it is
// offered the way the port list would offer it).
await openTargetMenu();
setValue(await byId("target-transport"), "UART_SERIAL");
// Choosing the serial transport lists the ports (and picks one) on its own: let that finish first.
const idle = () => document.getElementById("serial-port") && !document.querySelector(".operation-pending");
await waitFor(idle);
await sleep(500);
await waitFor(idle);
const port = await byId("serial-port");
const option = document.createElement("option");
option.value = kPtyPath;
option.textContent = kPtyPath;
port.append(option);
setValue(port, kPtyPath);
await click("Connect COM");
check("serial connected", await waitForStatus(/^Connected to target on \/dev\/pts\/\d+ \(115200 8N1\)\. Ready to capture\.$/), statusText());
await click("Capture");
check("serial capture", await waitForStatus(/^Captured 372 bytes from hardware: PROF-BIN v5, 5 records\. CRC-32 VALID\.$/), statusText());
check("symbols kept for the next capture", badge("ELF Verified Match"));
await openTargetMenu();
await click("Disconnect");
check("serial disconnected", await waitForStatus(/^Target serial port disconnected\.$/), statusText());
return { failures };
