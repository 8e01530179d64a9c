import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The desktop shell embeds exactly what lands in dist/: index.html, one ES module script and one
// stylesheet. Everything else (fonts, images) is inlined so that the three files stay the whole
// page, and nothing is split into lazily loaded chunks.
export default defineConfig({
  plugins: [react()],
  base: "/",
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
