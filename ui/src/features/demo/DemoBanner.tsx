// Shown while the session is the simulator demo: what the user is looking at, and the way out.

import { Sparkles } from "lucide-react";

import { useAction, useAppState } from "../../app/hooks.ts";
import { ActionButton } from "../../widgets/ActionButton.tsx";
import "./demo.css";

export function DemoBanner() {
  const isDemo = useAppState((s) => s.session.source === "DEMO");
  const clear = useAction("demo-clear");
  if (!isDemo) return null;
  return (
    <div className="demo-banner" role="status">
      <Sparkles size={16} aria-hidden="true" className="demo-banner-icon" />
      <p className="demo-banner-text">
        <strong>Demo Mode Active:</strong> You are viewing synthetic Cortex-M4 simulator telemetry.
      </p>
      <ActionButton action={clear} className="btn btn-secondary btn-sm">
        Return to Clean Workspace
      </ActionButton>
    </div>
  );
}
