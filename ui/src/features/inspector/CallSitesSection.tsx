// The function inspector's call sites: every caller edge of the function, with its share of their
// cycles and its inlined caller frames.

import { ArrowRight, Compass, FileCode } from "lucide-react";

import { grouped, Section } from "./InspectorSection.tsx";
import type { CallSite } from "./selectors.ts";

export function CallSitesSection({ sites, fmt }: { sites: CallSite[]; fmt: (cycles: number) => string }) {
  return (
    <Section title={`Call Sites & Parent Edges (${sites.length})`} icon={<Compass aria-hidden="true" size={14} />}>
      <div className="inspector-callsites" role="region" aria-label="Call sites and parent edges" tabIndex={0}>
        <ul>
          {sites.map(({ record: site, sharePercent, inlined }) => (
            <li key={`${site.fnAddress}:${site.callerSite}`} className="inspector-callsite">
              <div className="inspector-callsite-head">
                <span className="inspector-caller">
                  <ArrowRight aria-hidden="true" size={12} />
                  <strong>{site.callerName}</strong>
                  {site.callerSourceLocation && (
                    <span className="dim">
                      {" · "}
                      <FileCode aria-hidden="true" size={11} className="inspector-inline-icon" />
                      {site.callerSourceLocation}
                    </span>
                  )}
                </span>
                <span className="mono dim">{`${grouped.format(site.callCount)} calls`}</span>
              </div>
              {inlined !== null && <div className="dim mono inspector-frames">{`Inlined: ${inlined}`}</div>}
              <div className="dim mono">
                {`Total: ${fmt(site.totalCycles)} (${sharePercent.toFixed(1)}%) · Avg: ${fmt(site.avgCycles)} · Max: ${fmt(site.maxCycles)}`}
              </div>
            </li>
          ))}
        </ul>
      </div>
    </Section>
  );
}
