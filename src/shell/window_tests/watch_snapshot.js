// Watching a snapshot on disk: picked through the native dialog, loaded after two stable reads,
// reloaded when rewritten, and a truncated rewrite reported once while the last data stays.
await click("Open");
await click("Watch snapshot on disk…");
check("watching", await waitForStatus(/^Watching .*watched\.bin\. Reloading after two stable reads/, 10000), statusText());
check("badge", await waitFor(() => button("Stop watching snapshot")), document.body.innerText.slice(0, 200));
const first = await waitForStatus(/^Loaded watched\.bin \(\d+ bytes, PROF-BIN v5, 1 records\)$/, 15000);
check("first version loaded", first, statusText());
await signal("loaded-first.txt");
const second = await waitForStatus(/^Loaded watched\.bin \(\d+ bytes, PROF-BIN v5, 2 records\)$/, 15000);
check("rewrite reloaded", second, statusText());
await signal("loaded-second.txt");
const error = await waitForStatus(/^Auto-reload watched\.bin: .*\. Last valid data preserved; watching for recovery\.$/, 15000);
check("truncated rewrite reported", error, statusText());
check("snapshot kept", document.body.innerText.includes("Snapshot: watched.bin"));
await click("Stop watching snapshot");
check("badge gone", await waitFor(() => !button("Stop watching snapshot"), 3000));
return { failures };
