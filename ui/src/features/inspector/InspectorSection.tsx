// A section of the function inspector under its titled heading, and how the sections show numbers.

import type { ReactNode } from "react";

import type { DisplayUnit } from "../../model/text/units.ts";

export const grouped = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

/** How the sections show cycles: in the display unit at the snapshot's clock. */
export interface CycleFormat {
  unit: DisplayUnit;
  frequency: number;
  fmt: (cycles: number) => string;
}

export function Section({
  title,
  icon,
  help,
  children,
}: {
  title: string;
  icon?: ReactNode;
  help?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="inspector-section">
      <h3 className="inspector-section-title">
        {icon}
        {title}
        {help}
      </h3>
      {children}
    </section>
  );
}
