// Long calls at once through the real bridge: sixteen 2 MiB byte buffers echoed concurrently. Each
// request and each answer is longer than the bridge sends in one go, so the shell joins all sixteen
// requests and holds all sixteen answers at the same time; every call answers its own bytes,
// exactly.
const kCalls = 16;
const kBytes = 2 * 1024 * 1024;
const pattern = (seed) => {
  const out = new Uint8Array(kBytes);
  let x = seed;
  for (let i = 0; i < kBytes; ++i) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
};
const sent = Array.from({ length: kCalls }, (_, i) => pattern(i + 1));
const settled = await Promise.allSettled(
  sent.map((bytes) => window.__CELQOR__.invoke("test_echo_bytes", { bytes }, { bytes: true })),
);
settled.forEach((outcome, i) => {
  if (outcome.status === "rejected") return check(`call ${i} answered`, false, outcome.reason);
  const got = outcome.value;
  const mismatch = got.length === kBytes ? got.findIndex((v, j) => v !== sent[i][j]) : -2;
  check(`call ${i} answers its own bytes`, mismatch === -1, { length: got.length, mismatch });
});
return { failures };
