// Capture from a target in the real window: connect over TCP, capture, name the snapshot from the
// firmware's ELF (caller source lines through the back end's DWARF resolution), live capture until
// the target goes away (every poll keeps the build check and the symbols, and so does a run kept
// from it), then the same capture over a pseudo-terminal serial port.
// The setup provides kTcpEndpoint and kPtyPath.

/** The element with this id once it exists and is enabled (controls wait while the page is busy). */
const byId = (id) => waitFor(() => {
  const element = document.getElementById(id);
  return element && !element.disabled ? element : null;
});
const openTargetMenu = async () => {
  // The start-up port listing can still be settling the menu's fields: open until it stays open.
  for (let attempt = 0; attempt < 5; attempt++) {
    const trigger = await waitFor(() => buttons().find((b) => b.textContent.trim().startsWith("Target: ")));
    if (trigger?.getAttribute("aria-expanded") !== "true") trigger?.click();
    if (await waitFor(() => document.getElementById("target-transport"), 2000)) return;
  }
  check("target menu opens", false);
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
const loaded = await waitForStatus(
  /^Loaded \d+ symbols from firmware\.elf \(DWARF source lines active\) for the current run only\. Build checksum matches\.$/,
);
check("elf loaded", loaded, statusText());
const symbolsBadge = `${/^Loaded (\d+) symbols/.exec(loaded || "")?.[1]} symbols`;
/** Whether the status row shows the build verified against the image and its symbol count. */
const facts = () => badge("ELF Verified Match") && badge(symbolsBadge);
check("build verified", await waitFor(facts, 3000), symbolsBadge);
// The records carry the image's names; the inspector shows a caller site's source line.
const inspect = await waitFor(() => buttons().find((b) => (b.getAttribute("aria-label") ?? "").startsWith("Inspect sink, caller outer+0x")), 5000);
check("records named", inspect !== null, buttons().map((b) => b.getAttribute("aria-label")).filter(Boolean).slice(0, 12));
inspect?.click();
const sites = await waitFor(() => document.querySelector('[aria-label="Call sites and parent edges"]'), 5000);
check("caller source line", await waitFor(() => /inline_c\.c:\d+/.test(sites?.textContent ?? ""), 5000), sites?.textContent);

// Live capture: the target closes its connection after its fourth dump, so three polls land after
// the snapshot above and the fourth finds the target gone. Each poll is kept as a run (the history
// counts them), and each still shows the build check and the symbol count.
await click("History");
const retain = await waitFor(() =>
  [...document.querySelectorAll("label")].find((l) => l.textContent.includes("Automatically retain"))?.querySelector("input"),
);
retain?.click();
check("auto-retain on", await waitFor(() => retain?.checked, 3000));
const runs = () => /^Snapshot History \((\d+)\/20\)$/.exec(document.querySelector('[aria-label="Snapshot history"] .panel-title')?.textContent.trim() ?? "")?.[1];
await click("Live Capture");
for (const poll of ["1", "2", "3"]) {
  check(`live poll ${poll}`, await waitFor(() => runs() === poll, 10000), runs());
  check(`live poll ${poll} status`, /^Live hardware poll: 372 bytes, 5 records\. CRC-32 VALID at /.test(statusText()), statusText());
  check(`live poll ${poll} keeps the build check and symbols`, facts(), document.querySelector(".status-row")?.textContent);
}
const lost = await waitFor(() => document.querySelector('[role="alert"]'), 10000);
check("lost target reported", lost?.textContent.includes("Target disconnected: TCP target closed connection"), lost?.textContent);
check("live flag cleared", button("Live Capture") !== null && button("Stop Capture") === null);
await click("Dismiss error");
// The first live poll's run, viewed again.
const card = await waitFor(() => document.querySelector('input[aria-label="Run 1 label"]')?.closest("article"));
const view = card && [...card.querySelectorAll("button")].find((b) => b.textContent.trim() === "View");
check("run 1 view button", view);
if (view) await userClick(view);
check("run 1 selected", await waitForStatus(/^History run 1 selected as current snapshot\.$/), statusText());
check("kept run keeps the build check and symbols", facts(), document.querySelector(".status-row")?.textContent);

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
