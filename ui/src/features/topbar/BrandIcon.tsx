/** A chip outline with pins on four sides and a pulse line. */
export function BrandIcon() {
  const pins = [10, 16, 22];
  return (
    <svg width="32" height="32" viewBox="0 0 32 32" aria-hidden="true" className="brand-icon">
      <rect x="7" y="7" width="18" height="18" rx="3" fill="none" stroke="#38bdf8" strokeWidth="2" />
      {pins.map((p) => (
        <g key={p} stroke="#38bdf8" strokeWidth="2" strokeLinecap="round">
          <line x1={p} y1="2" x2={p} y2="5" />
          <line x1={p} y1="27" x2={p} y2="30" />
          <line x1="2" y1={p} x2="5" y2={p} />
          <line x1="27" y1={p} x2="30" y2={p} />
        </g>
      ))}
      <polyline
        points="9,17 13,17 15,12 18,21 20,16 23,16"
        fill="none"
        stroke="#10b981"
        strokeWidth="2"
        strokeLinejoin="round"
        strokeLinecap="round"
      />
    </svg>
  );
}
