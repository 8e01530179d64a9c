// The swimlane canvas's colours and fonts, per page theme.

export type TimelineTheme = "dark" | "light";

export interface TimelinePalette {
  background: string;
  header: string;
  grid: string;
  axisText: string;
  evenLane: string;
  oddLane: string;
  labelColumn: string;
  selectionFill: string;
  selectionBox: string;
  pinnedOutline: string;
  /** The hovered lane's tint over its row: accent blue at this opacity. */
  hoverTint: number;
}

export const kTimelinePalettes: Record<TimelineTheme, TimelinePalette> = {
  dark: {
    background: "#0b1120",
    header: "#111827",
    grid: "#1e293b",
    axisText: "#94a3b8",
    evenLane: "#0f172a",
    oddLane: "#0b1120",
    labelColumn: "#111827",
    selectionFill: "rgba(56, 189, 248, 0.28)",
    selectionBox: "rgba(15, 23, 42, 0.9)",
    pinnedOutline: "#f8fafc",
    hoverTint: 0.12,
  },
  light: {
    background: "#f1f5f9",
    header: "#e2e8f0",
    grid: "#cbd5e1",
    axisText: "#475569",
    evenLane: "#ffffff",
    oddLane: "#f8fafc",
    labelColumn: "#e2e8f0",
    selectionFill: "rgba(56, 189, 248, 0.22)",
    selectionBox: "rgba(15, 23, 42, 0.85)",
    pinnedOutline: "#0f172a",
    hoverTint: 0.08,
  },
};

/** The same in both themes. */
export const kAxisFont = "11px ui-monospace, SFMono-Regular, Menlo, monospace";
export const kLabelFont = "600 11px ui-monospace, SFMono-Regular, monospace";
export const kDeltaFont = "bold 11px ui-monospace, SFMono-Regular, Menlo, monospace";
export const kLabelColor = "#090d16";
export const kSlaOutline = "#fecaca";
export const kAccent = "#38bdf8";
/** Opacity of span fills and SLA markers. */
export const kSpanAlpha = 0.85;
