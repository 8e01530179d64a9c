// Budgets and the call tree in the real window. An SLA alarm raised by a watched file's reload, a
// dropped symbol file, the choice of a kept run and a snapshot opened from the menu is the status
// each leaves. The treemap's tiles are buttons over the canvas; while live demo ticks replace the
// snapshot, the inspector leaves the focus where the user put it. The comparison's status badges
// are whole in the window's own fonts.
// The setup provides kCalmBytes, kWorkspaceText and kSymbolsText; every file dialog picks b.bin.
const idle = () => waitFor(() => !document.querySelector(".operation-pending"), 10000);
const alarm = (names) =>
  `SLA alarm: ${names.length} function${names.length > 1 ? "s" : ""} exceeded budget (${names.join(", ")}). See the SLA Budgets tab.`;
/** Waits for the alarm and for the action to end, then checks the alarm is still the status. */
const expectAlarm = async (what, names) => {
  const text = alarm(names);
  check(`${what}: alarm shown`, await waitFor(() => statusText() === text, 15000), statusText());
  check(`${what}: action ended`, await idle());
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  check(`${what}: alarm is the status left`, statusText() === text, statusText());
};
const tab = (caption) => click(caption);

// Budgets from a workspace, then a snapshot within them.
check("page idle", await waitFor(() => document.querySelector("input[data-picker=snapshot]")?.disabled === false, 30000));
dropFile("lab.profproj", kWorkspaceText);
check("workspace opened", await waitForStatus(/^Opened workspace lab\.profproj: 2 SLA budgets/), statusText());
dropFile("calm.bin", kCalmBytes);
check("calm snapshot", await waitForStatus(/^Drag & Drop complete: Loaded Snapshot \(calm\.bin\)$/), statusText());

// A watched snapshot's reload brings the breach.
await click("Open");
await click("Watch snapshot on disk…");
await expectAlarm("watched reload", ["0x08000100"]);
await click("Stop watching snapshot");
check("watch stopped", await waitFor(() => !button("Stop watching snapshot"), 3000));

// A symbol file names the other edge, whose budget it breaks.
dropFile("motor.json", kSymbolsText);
await expectAlarm("symbol drop", ["motor_isr"]);

// Keep this run, load the calm one, and choose the kept run again.
await tab("History");
await click("Keep current run");
check("run kept", await waitFor(() => document.querySelector('input[aria-label="Run 1 label"]')));
dropFile("calm.bin", kCalmBytes);
check("calm again", await waitForStatus(/^Drag & Drop complete: Loaded Snapshot \(calm\.bin\)$/), statusText());
await tab("History");
const card = await waitFor(() => document.querySelector('input[aria-label="Run 1 label"]')?.closest("article"));
const view = card && [...card.querySelectorAll("button")].find((b) => b.textContent.trim() === "View");
check("run 1 view button", view);
if (view) await userClick(view);
await expectAlarm("kept run chosen", ["0x08000100", "motor_isr"]);

// The calm snapshot again, then the breaking one from the Open menu.
dropFile("calm.bin", kCalmBytes);
check("calm once more", await waitForStatus(/^Drag & Drop complete: Loaded Snapshot \(calm\.bin\)$/), statusText());
await click("Open");
await click("Snapshot (.bin / .dump)");
// The loaded symbols name its second edge too.
await expectAlarm("snapshot opened", ["0x08000100", "motor_isr"]);

// The demo's call tree: one button over each tile of the treemap.
await click("More actions");
await click("Load Demo");
check("demo loaded", await waitForStatus(/^Loaded simulated Cortex-M4 demo session$/), statusText());
await tab("Call Tree");
const group = await waitFor(() => document.querySelector('[role=group][aria-label="Self cycle treemap"]'));
const tiles = () => [...(group?.querySelectorAll("button") ?? [])];
check("tile buttons", tiles().length > 3, tiles().length);
check(
  "tile names",
  tiles().every((b) => /^.+, caller .+, \d+\.\d% of self cycles$/.test(b.getAttribute("aria-label"))),
  tiles().map((b) => b.getAttribute("aria-label")),
);
check("one pressed tile", tiles().filter((b) => b.getAttribute("aria-pressed") === "true").length === 1);
const canvas = group?.querySelector("canvas");
const third = tiles()[2];
const box = third?.getBoundingClientRect();
const frame = canvas?.getBoundingClientRect();
check(
  "tile button over its tile",
  box && frame && box.width > 0 && box.height > 0 && box.left >= frame.left - 1 && box.right <= frame.right + 1 &&
    document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === third,
  box && { left: box.left, top: box.top, width: box.width, height: box.height },
);
const fn = third?.getAttribute("aria-label").split(", caller ")[0];
if (third) await userClick(third);
check("tile chosen", await waitFor(() => third?.getAttribute("aria-pressed") === "true", 3000));
const closeButton = await waitFor(() =>
  document.querySelector(`[aria-label="Function inspector: ${fn}"] button[aria-label="Close function inspector"]`),
);
check("inspector opened with the focus on its close button", closeButton && document.activeElement === closeButton);

// Live demo ticks: each replaces the snapshot; the focus stays on the control the user chose.
await click("Live Capture");
const expand = button("[+] Expand All");
expand?.focus();
check("focus on Expand All", expand && document.activeElement === expand);
const total = () => document.querySelectorAll(".kpi-card .kpi-value")[1]?.textContent ?? "";
for (let tick = 0; tick < 3; tick++) {
  const before = total();
  check(`demo tick ${tick + 1}`, await waitFor(() => total() !== before, 5000), before);
}
check("focus kept through the ticks", document.activeElement === expand, document.activeElement?.outerHTML.slice(0, 120));
check("tile still pressed", third?.isConnected && third.getAttribute("aria-pressed") === "true");
await click("Stop Capture");

// The demo's comparison: every status badge is whole in the window's fonts.
await tab("Compare");
const statuses = await waitFor(() => {
  const cells = [...document.querySelectorAll('[role=table][aria-label="Caller edges, baseline vs current"] [role=row]')]
    .map((row) => row.querySelector("[role=cell]"))
    .filter((cell) => cell?.querySelector(".badge"));
  return cells.length > 3 && cells;
});
check("comparison statuses shown", statuses);
const cut = (statuses || []).filter((cell) => cell.scrollWidth > cell.clientWidth);
check("no status badge cut off", cut.length === 0, cut.map((cell) => `${cell.textContent} ${cell.scrollWidth}>${cell.clientWidth}`));
return { failures };
