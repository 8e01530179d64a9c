import { Activity } from "lucide-react";

import type { Bridge } from "./bridge/index.ts";

export function App({ bridge }: { bridge: Bridge }) {
  return (
    <main className="app" data-shell={bridge.isDesktopShell ? "desktop" : "browser"}>
      <header className="app-header">
        <Activity aria-hidden="true" size={22} />
        <h1>Celqor</h1>
      </header>
    </main>
  );
}
