// The footer's span inspector: the pinned span, else the hovered one, with a copy button for its
// name.

import { Check, Copy } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import type { TimelineSpan } from "../../model/analysis/timeline_spans.ts";
import { SLA_LABEL_PREFIX } from "../../model/analysis/timeline_spans.ts";

const kCopiedMs = 2000;

function CopyButton({ text }: { text: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const copy = (): void => {
    // A clipboard that refuses is ignored: the text stays selectable on screen.
    navigator.clipboard?.writeText(text).then(
      () => {
        setCopied(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), kCopiedMs);
      },
      () => undefined,
    );
  };
  const label = `Copy "${text}" to clipboard`;
  return (
    <button type="button" className="btn btn-secondary btn-sm tl-copy" title={label} aria-label={label} onClick={copy}>
      {copied ? <Check size={13} aria-hidden="true" /> : <Copy size={13} aria-hidden="true" />}
      {copied ? "Copied" : "Copy"}
    </button>
  );
}

export function SpanInspector({
  span,
  pinned,
  formatTick,
}: {
  span: TimelineSpan | null;
  pinned: boolean;
  formatTick: (ticks: number) => string;
}) {
  if (!span) {
    return (
      <p className="tl-inspector dim">
        Drag to zoom a region · Hover or click a bar to inspect · Double-click to reset.
      </p>
    );
  }
  const badge = pinned ? <span className="badge badge-info tl-pinned">PINNED</span> : null;
  if (span.isSlaBreach) {
    const name = span.label.startsWith(SLA_LABEL_PREFIX) ? span.label.slice(SLA_LABEL_PREFIX.length) : span.label;
    return (
      <p className="tl-inspector">
        {badge}
        <strong>{span.label}</strong> ({span.laneName}) — Event time: <code>{formatTick(span.endTicks)}</code>{" "}
        <CopyButton text={name} />
      </p>
    );
  }
  return (
    <p className="tl-inspector">
      {badge}
      <strong>{span.label}</strong> ({span.laneName}) — Start: <code>{formatTick(span.startTicks)}</code> → End:{" "}
      <code>{formatTick(span.endTicks)}</code> | Duration: <strong>{formatTick(span.durationTicks)}</strong> | Depth:{" "}
      {span.depth} <CopyButton text={span.label} />
    </p>
  );
}
