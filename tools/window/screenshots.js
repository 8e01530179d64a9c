// Renders every view in both themes at both window sizes in the real window and saves the PNGs
// through the test hook. Run by tools/window/screenshots.sh, which prepends the page helpers and
// `kOut`.
const bridge = window.__CELQOR__;
if (button("Load Demo Data")) {
  await click("Load Demo Data");
} else {
  await click("Browse Snapshot…");
}
await waitFor(() => document.querySelector(".hint-line"), 10000);
// The views with a tab, as the tab row lists them: each tab's caption, less the breach count that the
// Budgets tab may carry.
const views = [...document.querySelectorAll(".celqor-tabs button")].map((b) => b.textContent.replace(/ \(\d+\)$/, ""));
check("tabs listed", views.length > 0);
// The static-estimate view has no tab: a report of the demo's functions opens it.
const kWcetCsv = "function,max_cycles,notes\nFOC_ControlLoop,1400,\nPID_ComputeTorque,520,\nSVPWM_UpdateDuty,150,\n";
const shots = [];
for (const [width, height] of [[1480, 920], [1100, 720]]) {
  await bridge.invoke("test_resize_window", { width, height });
  await sleep(500);
  for (const theme of ["dark", "light"]) {
    if (document.documentElement.dataset.theme !== theme) {
      await click(theme === "light" ? "Switch to Light theme" : "Switch to Dark theme");
    }
    for (const view of views) {
      const tab = [...document.querySelectorAll(".celqor-tabs button")].find((b) => b.textContent.startsWith(view));
      tab?.click();
      await sleep(400);
      const name = `${view.toLowerCase().replace(/ /g, "")}-${theme}-${width}x${height}.png`;
      await bridge.invoke("test_screenshot", { path: `${kOut}/${name}` });
      shots.push(name);
    }
    dropFile("demo.wcet.csv", kWcetCsv);
    await waitFor(() => [...document.querySelectorAll("h2, h3")].some((h) => h.textContent.startsWith("Static Timing Estimate")), 5000);
    await sleep(400);
    const name = `wcet-${theme}-${width}x${height}.png`;
    await bridge.invoke("test_screenshot", { path: `${kOut}/${name}` });
    shots.push(name);
  }
}
check("screenshots", shots.length === (views.length + 1) * 4);
return { failures };
