import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The desktop shell embeds exactly what lands in dist/: index.html, one ES module script, one
// stylesheet and the worker's ES module script (src/worker/entry.ts, started by the page). Everything
// else (fonts, images) is inlined so that these files stay the whole page, and nothing is split into
// lazily loaded chunks.
export default defineConfig({
  plugins: [react()],
  base: "/",
  worker: { format: "es" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    modulePreload: { polyfill: false },
    sourcemap: false,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 4096,
  },
});
