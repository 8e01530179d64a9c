// The function inspector's SLA budget: the editor, the gauge against the observed maximum, and what
// the budget says about it.

import { CircleCheck, SlidersVertical, TriangleAlert } from "lucide-react";

import { CONCEPT_TEXTS } from "../../model/text/concept_help.ts";
import { ConceptHelp } from "../../widgets/ConceptHelp.tsx";
import { BudgetEditor } from "./BudgetEditor.tsx";
import { Section } from "./InspectorSection.tsx";
import type { CycleFormat } from "./InspectorSection.tsx";
import type { InspectorBudget } from "./selectors.ts";
import { TimingGauge } from "./TimingGauge.tsx";

function BudgetFeedbackLine({ budget, fmt }: { budget: InspectorBudget; fmt: (cycles: number) => string }) {
  const { feedback, observedMax } = budget;
  switch (feedback.kind) {
    case "breach":
      return (
        <p className="text-danger inspector-feedback">
          <TriangleAlert aria-hidden="true" size={14} />
          {` Breach: Max ${fmt(observedMax)} exceeds budget by ${fmt(feedback.over)} (+${feedback.overPercent.toFixed(1)}%)`}
        </p>
      );
    case "headroom":
      return (
        <p className="text-success inspector-feedback">
          <CircleCheck aria-hidden="true" size={14} />
          {` Observed headroom: ${fmt(feedback.margin)} margin`}
        </p>
      );
    case "no-budget":
      return (
        <p className="inspector-feedback dim">
          No budget configured. Set a cycle budget to compare with the observed maximum.
        </p>
      );
    case "no-calls":
      return <p className="inspector-feedback dim">No measured calls; budget utilization is unavailable.</p>;
  }
}

export function BudgetSection(
  props: CycleFormat & { budget: InspectorBudget; editorKey: string; onApply: ((cycles: number) => void) | null },
) {
  const { budget, unit, frequency } = props;
  return (
    <Section
      title="Runtime SLA Timing Budget Guardrail"
      icon={<SlidersVertical aria-hidden="true" size={14} />}
      help={<ConceptHelp label="SLA" content={CONCEPT_TEXTS.sla} />}
    >
      <BudgetEditor
        key={props.editorKey}
        initialCycles={budget.proposed}
        clock={frequency}
        disabled={props.onApply === null}
        onApply={(cycles) => props.onApply?.(cycles)}
      />
      {budget.budget !== null && budget.hasCalls && (
        <TimingGauge
          measured={budget.observedMax}
          limit={budget.budget}
          label="Runtime SLA budget"
          clock={frequency}
          unit={unit}
        />
      )}
      <BudgetFeedbackLine budget={budget} fmt={props.fmt} />
      {budget.firmwareBreaches > 0 && (
        <p className="text-danger inspector-feedback">{`Firmware reported ${budget.firmwareBreaches} SLA breach(es); observed headroom does not clear these alarms.`}</p>
      )}
      <p className="dim">
        Observed maximum across all call sites of this function; neither an SLA budget nor a static estimate proves a
        WCET bound.
      </p>
    </Section>
  );
}
