import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { createAppActions } from "./app/actions.ts";
import { Root } from "./app/Root.tsx";
import { browserServices } from "./core/services.ts";
import { initialState } from "./core/state.ts";
import { createStore } from "./core/store.ts";
import { detectBridge } from "./bridge/index.ts";
import { readStoredTheme } from "./controllers/settings.ts";
import "./styles/theme.css";

const services = browserServices(detectBridge());
const theme = readStoredTheme(services.storage);
// Set before the first render so the page never paints in the wrong theme.
document.documentElement.dataset.theme = theme;
const actions = createAppActions(services.bridge.isDesktopShell);
const store = createStore(initialState(theme));

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Root store={store} services={services} actions={actions} />
    </StrictMode>,
  );
}
