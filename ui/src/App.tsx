import { Activity } from "lucide-react";

import type { Bridge } from "./bridge/index.ts";
import { ConceptHelp } from "./widgets/ConceptHelp.tsx";
import { CONCEPT_TEXTS } from "./model/text/concept_help.ts";

export function App({ bridge }: { bridge: Bridge }) {
  return (
    <main className="app" data-shell={bridge.isDesktopShell ? "desktop" : "browser"}>
      <header className="app-header">
        <Activity aria-hidden="true" size={22} />
        <h1>Celqor</h1>
        <ConceptHelp label="SLA" content={CONCEPT_TEXTS.sla} />
        <span className="app-tagline">
          <span className="dim">WCET analyzer</span>
          <ConceptHelp label="WCET" content={CONCEPT_TEXTS.wcet} />
        </span>
      </header>
    </main>
  );
}
