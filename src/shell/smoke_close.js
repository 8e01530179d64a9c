// Run by the desktop shell's test hook: with a command still running on a worker, the window is
// closed as by its close button. The process must end at once, without answering anything.
const bridge = window.__CELQOR__;
bridge.invoke("test_block");
await bridge.invoke("test_close_window");
// Held by the window so that the page never finishes this script on its own.
await new Promise((resolve) => {
  window.__celqorSmokeHold = resolve;
});
return "the window closed but the process went on";
