// Page script of the timeline's window benchmarks (bench-timeline.sh, bench-big-stream.sh), added
// after the window tests' page helpers and page_measures.js. The script that runs it declares
// before it: kStreamName (the picked file's name), kStreamEvents (its event count) and
// kOpenTimeoutMs (how long the open may take). It opens the stream from Open > "Timeline (.stream /
// .stfr)" (the dialog answered by CELQOR_TEST_PICK), then pans and zooms with the wheel.
//
// Phases of the open, in milliseconds from the click (each [start, end]):
//   read      the page reads the file's bytes (from the first read to the end of the last);
//   pieces    the stream's pieces through the back end (parse_stream_piece), from the first
//             piece's request to the last one's answer: upload, decoding and answer of each;
//   worker read, spans, index   the workers' own measures ("timeline: read", ...), from the first
//             piece to the end of each part;
//   end       the last job (the drawing index after the last piece), from its request to its
//             answer on the main thread;
//   transfer  from the worker's last measure to its answer on the main thread;
//   draw      from the worker's answer until the frame after the timeline's canvas is on screen.
// Beside them, the time actually spent ("busy", ms): the page's requests of pieces (summed; two may
// be under way at once), and the workers' parts. Without the desktop shell's command (a browser)
// the pieces phase is absent.

// The click as user input through the shell, its time taken inside the click itself.
let clickedAt = 0;
const timedClick = async (element) => {
  window.__celqorTestClick = () => {
    clickedAt = performance.now();
    element.click();
  };
  await window.__CELQOR__.invoke("test_user_click", {});
};
await click("Open");
const item = await waitFor(() => button("Timeline (.stream / .stfr)"));
check("open menu", item !== null);
const phases = {};
const busy = {};
const readBytes = Blob.prototype.arrayBuffer;
Blob.prototype.arrayBuffer = async function () {
  const start = performance.now();
  const out = await readBytes.call(this);
  if (clickedAt > 0) phases.read = [phases.read?.[0] ?? start, performance.now()];
  return out;
};
// The pieces' requests: [start, end] of each, in order.
const requests = [];
const fetchAnswer = window.fetch.bind(window);
window.fetch = async (url, init) => {
  const start = performance.now();
  const response = await fetchAnswer(url, init);
  if (String(url).endsWith("/parse_stream_piece")) requests.push([start, performance.now()]);
  return response;
};
// Each job's request and answer times by id, taken first thing in the page's own handler.
const jobs = new Map();
const post = Worker.prototype.postMessage;
Worker.prototype.postMessage = function (message, transfer) {
  if (!this.__benchWrapped && this.onmessage) {
    const handler = this.onmessage;
    this.onmessage = (event) => {
      const job = jobs.get(event.data.id);
      if (job) job.end = performance.now();
      handler.call(this, event);
    };
    this.__benchWrapped = true;
  }
  jobs.set(message.id, { job: message.job, start: performance.now(), end: 0 });
  return post.call(this, message, transfer);
};
const gaps = [];
let watching = true;
let longestGap = 0;
const watch = (async () => {
  let last = performance.now();
  while (watching) {
    await frame();
    const now = performance.now();
    if (clickedAt > 0) {
      const gap = now - Math.max(last, clickedAt);
      longestGap = Math.max(longestGap, gap);
      if (gap > 50) gaps.push([Math.round(Math.max(last, clickedAt) - clickedAt), Math.round(gap)]);
    }
    last = now;
  }
})();
await timedClick(item);
const canvas = await waitFor(() => document.querySelector(".tl-canvas"), kOpenTimeoutMs);
check("canvas shown", canvas !== null);
await frame();
const drawnAt = await new Promise((r) => requestAnimationFrame(() => r(performance.now())));
watching = false;
await watch;
if (requests.length > 0) {
  phases.pieces = [requests[0][0], requests[requests.length - 1][1]];
  busy.pieces = requests.reduce((sum, [a, b]) => sum + (b - a), 0);
}
// The job that answers the stream and its timeline: the last one asked before the draw.
const answered = [...jobs.values()].filter((j) => j.end > 0 && j.end <= drawnAt).pop();
if (answered) phases.end = [answered.start, answered.end];
// The worker's own measures, taken again in the page's timeline.
let measuredUntil = 0;
for (const [name, key] of [
  ["timeline: read", "worker read"],
  ["timeline: spans", "spans"],
  ["timeline: index", "index"],
]) {
  const m = performance.getEntriesByName(name).pop();
  if (m) {
    phases[key] = [m.startTime, m.startTime + m.duration];
    if (m.detail?.busyMs !== undefined) busy[key] = m.detail.busyMs;
    measuredUntil = Math.max(measuredUntil, m.startTime + m.duration);
  }
}
if (phases.end) {
  if (measuredUntil > 0) phases.transfer = [measuredUntil, phases.end[1]];
  phases.draw = [phases.end[1], drawnAt];
}
const loadedText = new RegExp(`^Loaded stream ${kStreamName.replace(/\./g, "\\.")}: ${kStreamEvents} events`);
check("stream loaded", loadedText.test(statusText()), statusText());

// Pan and zoom, paced: a frame without input lies between two inputs.
const rect = canvas.getBoundingClientRect();
const plot = rect.width - 226;
let rafWork = 0;
const raf = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (callback) =>
  raf((t) => {
    const start = performance.now();
    try {
      callback(t);
    } finally {
      rafWork += performance.now() - start;
    }
  });
let seed = 12345;
const random = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296;
const steps = [];
for (let c = 0; c < 4; c++) {
  const depth = c % 3 === 2 ? 24 : 16;
  for (let i = 0; i < depth; i++) steps.push({ deltaY: -100 });
  for (let i = 0; i < 16; i++)
    steps.push(i % 2 === 0 ? { deltaY: random() < 0.5 ? -120 : 120, shiftKey: true } : { deltaX: random() < 0.5 ? -80 : 80 });
  for (let i = 0; i < depth; i++) steps.push({ deltaY: 100 });
}
const times = [];
const parts = [];
const latencies = [];
const intervals = [];
// The display's own pace: intervals between frames that have nothing to do.
const idle = [];
await frame();
let idleFrom = await new Promise((r) => raf(r));
for (let i = 0; i < 120; i++) {
  const t = await new Promise((r) => raf(r));
  idle.push(t - idleFrom);
  idleFrom = t;
}
for (const init of steps) {
  const x = rect.left + 210 + random() * plot;
  const y = rect.top + 28 + random() * (rect.height - 36);
  const before = await new Promise((r) => raf(r));
  performance.mark("timeline input");
  const t0 = performance.now();
  canvas.dispatchEvent(new PointerEvent("pointermove", { clientX: x, clientY: y, bubbles: true, pointerId: 1, pointerType: "mouse" }));
  canvas.dispatchEvent(new WheelEvent("wheel", { ...init, clientX: x, clientY: y, bubbles: true, cancelable: true }));
  await nextTask();
  const handling = performance.now() - t0;
  rafWork = 0;
  const rendering = await new Promise((done) =>
    raf((t) => {
      intervals.push(t - before);
      const start = performance.now();
      void nextTask().then(() => {
        performance.mark("timeline drawn");
        done(performance.now() - start);
      });
    }),
  );
  times.push(handling + rafWork + rendering);
  parts.push([handling, rafWork, rendering]);
  latencies.push(performance.measure("timeline input to drawn", "timeline input", "timeline drawn").duration);
}
const at = (p, list = times) => percentile(list, p);
return {
  failures,
  openMs: round(drawnAt - clickedAt),
  longestGapMs: round(longestGap),
  frameP50Ms: round(at(50)),
  frameP95Ms: round(at(95)),
  frameMaxMs: round(at(100)),
  idleP50Ms: round(at(50, idle)),
  idleP95Ms: round(at(95, idle)),
  latencyP50Ms: round(at(50, latencies)),
  latencyP95Ms: round(at(95, latencies)),
  intervalP50Ms: round(at(50, intervals)),
  intervalP95Ms: round(at(95, intervals)),
  // Medians and 95th percentiles of the frame's parts: input handling (and the render it causes),
  // the animation-frame callbacks (the canvas draw), the rendering steps after them.
  frameParts: [0, 1, 2].map((k) => round(at(50, parts.map((p) => p[k])))),
  frameParts95: [0, 1, 2].map((k) => round(at(95, parts.map((p) => p[k])))),
  phases: Object.fromEntries(Object.entries(phases).map(([k, [a, b]]) => [k, [Math.round(a - clickedAt), Math.round(b - clickedAt)]])),
  pieces: requests.length,
  busy: Object.fromEntries(Object.entries(busy).map(([k, v]) => [k, Math.round(v)])),
  gaps,
};
