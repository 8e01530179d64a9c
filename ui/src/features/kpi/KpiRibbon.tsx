// The KPI ribbon as the shell mounts it: reads the merged snapshot, the unit and the breach count.
// Shows nothing without a current snapshot; its expanded state lasts while a snapshot exists.

import { selectBreachedFunctions, selectViewSnapshot } from "../../core/selectors.ts";
import { useAppState } from "../../app/hooks.ts";
import { KpiRibbonView } from "./KpiRibbonView.tsx";

export function KpiRibbon() {
  const dump = useAppState(selectViewSnapshot);
  const unit = useAppState((s) => s.settings.unit);
  const breaches = useAppState(selectBreachedFunctions).length;
  if (dump === null) return null;
  return <KpiRibbonView dump={dump} unit={unit} budgetBreaches={breaches} />;
}
