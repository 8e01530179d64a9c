import { Upload } from "lucide-react";

import "./drop.css";

/** The full-window hint shown while files are dragged over the window. */
export function DropOverlay() {
  return (
    <div className="drop-overlay drop-overlay-panel" aria-hidden="true">
      <div className="drop-overlay-box">
        <Upload className="drop-overlay-icon" size={40} />
        <h2>Drop Files to Load</h2>
        <p>
          Release to load PROF-BIN (<code>.bin</code>), Stream (<code>.stream</code>), or Symbols (<code>.elf</code>,{" "}
          <code>.map</code>, <code>.sym</code>, <code>.json</code>)
        </p>
      </div>
    </div>
  );
}
