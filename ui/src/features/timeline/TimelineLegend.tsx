// The timeline's legend: the colour of each kind of span.

const kLegend: readonly [string, string][] = [
  ["#38bdf8", "RTOS Tasks"],
  ["#f97316", "Hardware ISRs"],
  ["#eab308", "Mutex / Sync Contention"],
  ["#64748b", "Tickless Sleep (WFI)"],
  ["#ef4444", "SLA Breach"],
];

export function TimelineLegend() {
  return (
    <ul className="tl-legend" aria-label="Legend">
      {kLegend.map(([color, text]) => (
        <li key={text}>
          <span className="tl-swatch" style={{ background: color }} aria-hidden="true" />
          {text}
        </li>
      ))}
    </ul>
  );
}
