// Helpers prepended to every real-window test script (the body of an async function run in the
// page by the shell's test hook). They drive the page as a user would: by roles and visible text.
const failures = [];
const check = (name, ok, detail) => {
  if (!ok) failures.push(detail === undefined ? name : `${name}: ${JSON.stringify(detail)}`);
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
/** Polls `probe` every 50 ms until it answers a truthy value or `ms` pass; answers that value or null. */
const waitFor = async (probe, ms = 10000) => {
  const end = performance.now() + ms;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (performance.now() > end) return null;
    await sleep(50);
  }
};
const buttons = () => [...document.querySelectorAll("button")];
/** The button whose accessible text (aria-label, else text) equals `name`. */
const button = (name) =>
  buttons().find((b) => (b.getAttribute("aria-label") ?? b.textContent.trim()) === name) ?? null;
/** Clicks the button named `name` once it exists and is enabled (a disabled button ignores clicks). */
const click = async (name) => {
  const b = await waitFor(() => {
    const found = button(name);
    return found && !found.disabled ? found : null;
  });
  check(`button ${name}`, b !== null);
  if (b) await userClick(b);
};
/** Clicks `element` as user input (through the shell), so what needs a user's gesture (a file
 * input's chooser) works at any point of the script. */
const userClick = async (element) => {
  window.__celqorTestClick = () => element.click();
  await window.__CELQOR__.invoke("test_user_click", {});
  check("user click ran", await waitFor(() => window.__celqorTestClick === null, 5000));
  await sleep(0);
};
/** Sets a form control's value as the user's input would (React listens to the input event). */
const setValue = (element, value) => {
  const proto = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value").set.call(element, value);
  element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
};
/** Drops a file made of `bytes` (a string or bytes) onto the window, as a drag from the desktop
 * would; a drop needs no file dialog and no user gesture. */
const dropFile = (name, bytes) => {
  const shell = document.querySelector(".celqor-shell");
  const transfer = new DataTransfer();
  transfer.items.add(new File([bytes], name));
  shell.dispatchEvent(new DragEvent("dragenter", { dataTransfer: transfer, bubbles: true }));
  shell.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true }));
};
/** Resolves in a task of its own, queued now: called in an animation-frame callback, once the
 * rendering that follows the frame's callbacks is done. A window message stays in the page's
 * process; the engine carries a MessageChannel's messages through another process, where every
 * channel made stays registered, so a channel made per frame slows each message after it. */
const nextTask = (() => {
  const tag = "celqor-next-task";
  const waiting = [];
  window.addEventListener("message", (event) => {
    if (event.source === window && event.data === tag) waiting.shift()?.();
  });
  return () =>
    new Promise((resolve) => {
      waiting.push(resolve);
      window.postMessage(tag, "*");
    });
})();
const statusText = () => document.querySelector(".status-text")?.textContent ?? "";
/** The text of the open modal dialog; empty when none is open. */
const dialogText = () => document.querySelector('[role="dialog"]')?.textContent ?? "";
/** The error lines of the open dialog's section whose text includes `title`. */
const dialogAlerts = (title) => {
  const panel = [...document.querySelectorAll('[role="dialog"] section')].find((s) => s.textContent.includes(title));
  return [...(panel?.querySelectorAll('[role="alert"]') ?? [])].map((a) => a.textContent);
};
const waitForStatus = (pattern, ms) => waitFor(() => pattern.test(statusText()) && statusText(), ms);
await waitFor(() => document.getElementById("root")?.firstElementChild);
// Inside the shell the page lists the serial ports once at start, a target operation that holds
// the other actions back for a moment. It starts from an effect after the first paint, so the
// wait for its end begins only once two frames have been drawn.
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
await sleep(0);
await waitFor(() => !document.querySelector(".operation-pending"), 5000);
/** Tells the test's setup script that a phase was reached: a file `name` lands in the downloads. */
const signal = async (name) => {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([name], { type: "text/plain" }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  await sleep(100);
};
