// Run by the desktop shell's test hook inside the embedded page (the body of an async function).
// smoke_test.sh prepends `const kFixture = [...]` (a stream file's bytes),
// `const kFixtureExpected = {...}` (its golden answer) and `const kPickedPath = "..."` (the file
// every file dialog answers with, through CELQOR_TEST_PICK). Every check that fails is listed in
// `failures`; the shell prints the returned record.
const bridge = window.__CELQOR__;
const failures = [];
const check = (name, ok, detail) => {
  if (!ok) failures.push(detail === undefined ? name : `${name}: ${JSON.stringify(detail)}`);
};
const rejection = async (promise) => {
  try {
    await promise;
    return null;
  } catch (text) {
    return text;
  }
};

// React renders after the load event; wait (bounded) for its first commit into #root.
const root = document.getElementById("root");
for (let i = 0; i < 300 && !root?.firstElementChild; ++i) {
  await new Promise((resolve) => requestAnimationFrame(resolve));
}

// The page knows it runs in the desktop shell, and the bridge cannot be replaced.
check("bridge present", typeof bridge?.invoke === "function");
check("page mounted", root?.firstElementChild != null);
check("product named", document.body.innerText.includes("CELQOR"), document.body.innerText.slice(0, 80));
window.__CELQOR__ = null;
check("bridge frozen on the window", window.__CELQOR__ === bridge);

// A real command through the real bridge: the golden stream fixture round trip.
const decoded = await bridge.invoke("parse_stream_bytes", { bytes: kFixture, verifyCrc: true });
check("parse_stream_bytes answer", JSON.stringify(decoded) === JSON.stringify(kFixtureExpected),
      decoded?.stats);
// The same bytes as a Uint8Array inside the arguments are sent as the same array.
const fromTyped = await bridge.invoke("parse_stream_bytes",
                                      { bytes: new Uint8Array(kFixture), verifyCrc: true });
check("typed array argument", JSON.stringify(fromTyped) === JSON.stringify(kFixtureExpected));

// Refusals reject with the exact text.
const refusals = [
  ["unknown command", bridge.invoke("parse_stream_byte", {}),
   "Command parse_stream_byte not found"],
  ["case differs", bridge.invoke("Parse_stream_bytes", {}), "Command Parse_stream_bytes not found"],
  ["missing key", bridge.invoke("parse_stream_bytes", { bytes: [1] }),
   "invalid args `verifyCrc` for command `parse_stream_bytes`: command parse_stream_bytes missing required key verifyCrc"],
  ["raw body to a JSON command", bridge.invoke("parse_stream_bytes", new Uint8Array([1, 2, 3])),
   "invalid args `bytes` for command `parse_stream_bytes`: command parse_stream_bytes expected a value for key bytes but the IPC call used a bytes payload"],
  ["the process service cannot exit the app", bridge.invoke("process_exit"),
   "Command process_exit not found"],
];
for (const [name, promise, text] of refusals) {
  const got = await rejection(promise);
  check(name, got === text, got);
}

// A raw body reaches a task command whole (the handler sees an ELF that is not one).
const elfText = await rejection(bridge.invoke("dwarf_load_elf", new Uint8Array([0x7f, 0x45, 0x4c])));
check("raw body task command rejects with a text", typeof elfText === "string" && elfText.length > 0,
      elfText);

// Channel messages arrive in the order posted, from a worker, all before the answer.
const seen = [];
const channel = bridge.channel((message) => seen.push(message.index));
const burst = await bridge.invoke("test_channel_burst", { count: 300, progress: channel });
check("task answer", burst === null, burst);
check("channel order", seen.length === 300 && seen.every((v, i) => v === i), seen.slice(0, 10));

// The file dialog runs on the main thread for a worker's command and answers it.
const selected = await bridge.invoke("select_watch_file", { kind: "snapshot" });
check("file dialog", selected?.id === 1 && selected?.path === kPickedPath, selected);

// Concurrent calls are each answered with their own result.
const many = await Promise.all(
  Array.from({ length: 20 }, (_, i) => bridge.invoke("test_echo_bytes", { bytes: [i, 255 - i] })));
check("concurrent answers", many.every((v, i) => v[0] === i && v[1] === 255 - i), many.slice(0, 3));

// A large byte buffer travels as bytes both ways and comes back identical, as numbers.
const big = Array.from({ length: 70000 }, (_, i) => (i * 7919) & 255);
const echoed = await bridge.invoke("test_echo_bytes", { bytes: big });
check("large echo", Array.isArray(echoed) && echoed.length === big.length &&
      echoed.every((v, i) => v === big[i]), echoed?.length);
// A long array with one value out of range stays JSON and gets the back end's own refusal.
const badBig = [...big];
badBig[69999] = 256;
const badText = await rejection(bridge.invoke("test_echo_bytes", { bytes: badBig }));
check("out-of-range byte refused", typeof badText === "string" &&
      badText.startsWith("invalid args `bytes` for command `test_echo_bytes`: "), badText);

// Only the three page files are served; everything else is 404; commands need POST.
const status = async (url, init) => (await fetch(url, init)).status;
check("unknown asset", (await status("app://localhost/assets/nope.js")) === 404);
check("GET on a command", (await status("app://localhost/ipc/parse_stream_bytes")) === 405);
const script = document.querySelector('script[type="module"]')?.getAttribute("src");
check("script served", script && (await status(script)) === 200, script);
const doc = await fetch("/");
check("content security policy",
      doc.headers.get("content-security-policy") ===
        "default-src 'self' data: blob:; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
        "worker-src 'self'; object-src 'none'; frame-src 'none'; child-src 'none'; base-uri 'none'; " +
        "form-action 'none';",
      doc.headers.get("content-security-policy"));

// The policy blocks loads from anywhere else.
const violation = new Promise((resolve) =>
  document.addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective),
                            { once: true }));
const img = new Image();
img.src = "http://127.0.0.1:9/blocked.png";
check("foreign image refused", (await violation) === "img-src");

// Workers start only from the page's own files: a worker made from a blob is refused (the page's own
// worker is checked by the timeline's window test, which opens a stream through it).
const workerRefused = await new Promise((resolve) => {
  const seen = (e) => {
    if (!e.violatedDirective.startsWith("worker-src")) return;
    document.removeEventListener("securitypolicyviolation", seen);
    resolve(true);
  };
  document.addEventListener("securitypolicyviolation", seen);
  try {
    const worker = new Worker(URL.createObjectURL(new Blob(["postMessage(1)"], { type: "text/javascript" })));
    worker.onmessage = () => resolve(false);
  } catch {
    resolve(true);
  }
  setTimeout(() => resolve(false), 3000);
});
check("blob worker refused", workerRefused);

// Text injected into the page never runs: an inline handler and an inline script are refused by
// the policy (and reported), so nothing injected can reach the bridge.
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
window.__injectedRan = false;
const scriptViolation = new Promise((resolve) => {
  const seen = (e) => {
    if (!e.violatedDirective.startsWith("script-src")) return;
    document.removeEventListener("securitypolicyviolation", seen);
    resolve(e.violatedDirective);
  };
  document.addEventListener("securitypolicyviolation", seen);
});
const injected = document.createElement("div");
injected.innerHTML = '<img src="app://localhost/missing.png" onerror="window.__injectedRan = true">';
document.body.append(injected);
const inlineScript = document.createElement("script");
inlineScript.textContent = "window.__injectedRan = true;";
document.body.append(inlineScript);
const refusedBy = await Promise.race([scriptViolation, settle(3000).then(() => "no report")]);
await settle(300);
check("injected inline handler and script do not run", window.__injectedRan === false);
check("injected script refused by the policy", refusedBy.startsWith("script-src"), refusedBy);
injected.remove();
inlineScript.remove();

// Only the main frame saves files: a frame's navigations to data: or to the page's own blob: are
// refused, whether the frame is created there, sent there or a link targets it (smoke_test.sh
// checks that nothing of it lands in the download directory).
const frameBlob = URL.createObjectURL(new Blob(["from a frame\n"], { type: "text/plain" }));
const framed = document.createElement("div");
framed.innerHTML = '<iframe src="data:application/octet-stream,from%20a%20frame"></iframe>' +
  `<iframe src="${frameBlob}"></iframe><iframe name="sub"></iframe>`;
document.body.append(framed);
framed.querySelector('iframe[name="sub"]').src = frameBlob;
for (const href of ["data:application/octet-stream,from%20a%20link", frameBlob]) {
  const frameLink = document.createElement("a");
  frameLink.href = href;
  frameLink.target = "sub";
  document.body.append(frameLink);
  frameLink.click();
  frameLink.remove();
}
await settle(500);
framed.remove();

// No navigation away from the page, no new windows.
check("no new window", window.open("https://example.com/") === null);
const before = location.href;
location.href = "https://example.com/";
await new Promise((resolve) => setTimeout(resolve, 200));
check("navigation refused", location.href === before, location.href);

// An export is a download into the user's download directory (checked by smoke_test.sh).
const link = document.createElement("a");
link.href = URL.createObjectURL(new Blob(["function,calls\nmain,1\n"], { type: "text/csv" }));
link.download = "../smoke export.csv";
document.body.append(link);
link.click();
link.remove();
// The main frame may save a data: URL too (once the first download is under way: a navigation
// right behind it would cancel it).
await settle(500);
const dataLink = document.createElement("a");
dataLink.href = "data:text/csv,function%2Ccalls%0Amain%2C2%0A";
dataLink.download = "smoke data.csv";
document.body.append(dataLink);
dataLink.click();
dataLink.remove();

return {
  failures,
  window: { width: window.innerWidth, height: window.innerHeight },
  title: document.title,
};
