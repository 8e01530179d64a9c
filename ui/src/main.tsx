import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./App.tsx";
import { detectBridge } from "./bridge/index.ts";
import "./styles/theme.css";
import "./app.css";

type Theme = "dark" | "light";

/** The stored theme; "dark" unless storage holds exactly "light" or "dark" and can be read. */
function storedTheme(): Theme {
  try {
    const value = window.localStorage.getItem("profiler_theme");
    return value === "light" ? "light" : "dark";
  } catch {
    // Storage may be disabled or refuse access (private mode, sandboxed web view).
    return "dark";
  }
}

// Set before the first render so the page never paints in the wrong theme.
document.documentElement.dataset.theme = storedTheme();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App bridge={detectBridge()} />
    </StrictMode>,
  );
}
