// Under the top bar: the pending line while an import or a target operation runs, and the error
// box of the last failed operation.

import { useEffect, useRef } from "react";

import { useAction, useAppState } from "../../app/hooks.ts";
import "./feedback.css";

export function OperationFeedback({ onDismissFocus }: { onDismissFocus?: () => void }) {
  const dismissError = useAction("error-dismiss");
  const pending = useAppState((s) => s.imports.pending ?? s.target.operation);
  const error = useAppState((s) => s.feedback.error);
  const titleId = "operation-error-title";
  const boxRef = useRef<HTMLElement>(null);

  useEffect(() => {
    if (error) boxRef.current?.scrollIntoView?.({ block: "nearest" });
  }, [error]);

  const dismiss = (): void => {
    void dismissError.run();
    onDismissFocus?.();
  };

  if (!pending && !error) return null;
  return (
    <div className="operation-feedback">
      {pending && (
        <div className="operation-pending" role="status" aria-live="polite">
          <progress aria-label={pending} className="operation-progress" />
          <span>{pending} Please wait.</span>
        </div>
      )}
      {error && (
        <section className="operation-error" role="alert" aria-labelledby={titleId} ref={boxRef}>
          <strong id={titleId}>{error.title}</strong>
          <p>{error.detail}</p>
          <p className="dim">{error.guidance}</p>
          <button type="button" className="btn btn-secondary btn-sm" onClick={dismiss}>
            Dismiss error
          </button>
        </section>
      )}
    </div>
  );
}
