// The first thing a user sees without a snapshot: connect a target, open a capture, or try the demo.

import { Cable, FileUp, Sparkles } from "lucide-react";
import type { ReactNode } from "react";

import { useAction, useAppState } from "../../app/hooks.ts";
import "./welcome.css";

function Card(props: {
  icon: ReactNode;
  heading: string;
  text: ReactNode;
  button: string;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <div className="welcome-option">
      <div className="welcome-option-icon" aria-hidden="true">
        {props.icon}
      </div>
      <h3>{props.heading}</h3>
      <p className="dim">{props.text}</p>
      <button type="button" className="btn btn-secondary" disabled={props.disabled} onClick={props.onClick}>
        {props.button}
      </button>
    </div>
  );
}

export function WelcomeCard() {
  const importing = useAppState((s) => s.imports.pending !== null);
  const operating = useAppState((s) => s.target.operation !== null);
  const connected = useAppState((s) => s.target.connected);
  const live = useAppState((s) => s.target.live);
  const capture = useAction("capture");
  const openTarget = useAction("target-open");
  const openSnapshot = useAction("open-snapshot");
  const demo = useAction("demo-toggle");
  const idle = !importing && !operating;

  return (
    <section className="welcome-card" aria-labelledby="welcome-title">
      <h2 id="welcome-title">Ready for Telemetry</h2>
      <p className="dim">Connect your target microcontroller or load an existing capture to begin timing analysis.</p>
      <div className="welcome-grid">
        {connected
          ? capture.visible && (
              <Card
                icon={<Cable size={22} />}
                heading="Capture from Target"
                text="Target is connected and ready. Capture a snapshot or start live polling."
                button="Capture Snapshot"
                disabled={!idle || live}
                onClick={capture.run}
              />
            )
          : openTarget.visible && (
              <Card
                icon={<Cable size={22} />}
                heading="Connect a Target"
                text="Choose a serial, RTT or TCP target in the Target menu."
                button="Open Target Menu"
                disabled={!idle}
                onClick={openTarget.run}
              />
            )}
        <Card
          icon={<FileUp size={22} />}
          heading="Open Snapshot or ELF"
          text={
            <>
              Drag and drop <code>.bin</code> / <code>.dump</code> files and <code>.elf</code> firmware directly onto
              the window.
            </>
          }
          button="Browse Snapshot…"
          disabled={!idle}
          onClick={openSnapshot.run}
        />
        {demo.visible && (
          <Card
            icon={<Sparkles size={22} />}
            heading="Explore with Sample Demo"
            text="New to Celqor? Load a simulated Cortex-M4 RTOS session to test the Call Tree, Swimlanes, and SLA alarms."
            button="Load Demo Data"
            disabled={!idle}
            onClick={demo.run}
          />
        )}
      </div>
    </section>
  );
}
