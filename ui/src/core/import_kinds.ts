// The kinds of file the page imports, one row each: what the kind's picker accepts and is called,
// the import guard's text while it runs, and which dropped files it takes. The pickers, the Open
// menu, the import guard and the drop read this table; each kind's import is the controllers' own
// (`kImporters` in controllers/importers.ts, typed over `ImportKind`).

import { kWorkspaceExtension } from "../model/session/workspace.ts";

export interface ImportKindRow {
  readonly kind: string;
  /** The endings the kind's file picker offers, in its order. */
  readonly extensions: readonly string[];
  /** The title of the action that opens the picker. */
  readonly title: string;
  /** The import guard's text while the import runs. */
  readonly label: string;
  /**
   * A dropped file's route to this kind: the name the drop's status gives it, and the endings it
   * takes (the picker's where none are given); null when a drop never goes to this kind.
   */
  readonly drop: { readonly entry: string; readonly endings?: readonly string[] } | null;
}

const kSnapshotExtensions = [".bin", ".dump"];

/** In the order the pickers are rendered. */
export const kImportKinds = [
  {
    kind: "snapshot",
    extensions: kSnapshotExtensions,
    title: "Snapshot (.bin / .dump)",
    label: "Importing snapshot.",
    drop: { entry: "Snapshot" },
  },
  {
    kind: "timeline",
    extensions: [".stream", ".bin", ".stfr"],
    title: "Timeline (.stream / .stfr)",
    label: "Importing timeline.",
    // A dropped .bin is a snapshot.
    drop: { entry: "Stream", endings: [".stream", ".stfr"] },
  },
  {
    kind: "symbols",
    extensions: [".elf", ".map", ".sym", ".txt", ".json"],
    title: "ELF / Map / Symbols",
    label: "Importing symbols.",
    drop: { entry: "Symbols" },
  },
  {
    kind: "baseline",
    extensions: kSnapshotExtensions,
    title: "Load Baseline .bin",
    label: "Importing baseline.",
    drop: null,
  },
  {
    kind: "static",
    extensions: [".csv", ".json"],
    title: "WCET CSV / sidecar",
    label: "Importing static analysis.",
    // Other dropped .json files are symbols.
    drop: { entry: "Static estimates", endings: [".csv", ".analysis.json"] },
  },
  {
    kind: "workspace",
    extensions: [kWorkspaceExtension],
    title: "Workspace (.profproj)",
    label: "Opening workspace.",
    drop: { entry: "Workspace" },
  },
] as const satisfies readonly ImportKindRow[];

export type ImportKind = (typeof kImportKinds)[number]["kind"];

const kByKind = new Map<ImportKind, ImportKindRow>(kImportKinds.map((row) => [row.kind, row]));

/** The row of `kind`. */
export function importKind(kind: ImportKind): ImportKindRow {
  return kByKind.get(kind) as ImportKindRow;
}

/**
 * Where a dropped file goes by the ending of its name (any case): its kind and the drop status's
 * name of it, or null when no kind takes it. Where two kinds' endings fit, the longer ending wins
 * (".analysis.json" over ".json").
 */
export function dropRoute(name: string): { kind: ImportKind; entry: string } | null {
  const lower = name.toLowerCase();
  let found: { kind: ImportKind; entry: string } | null = null;
  let longest = 0;
  for (const row of kImportKinds) {
    if (row.drop === null) continue;
    const endings: readonly string[] = "endings" in row.drop ? row.drop.endings : row.extensions;
    for (const ending of endings) {
      if (ending.length > longest && lower.endsWith(ending)) {
        found = { kind: row.kind, entry: row.drop.entry };
        longest = ending.length;
      }
    }
  }
  return found;
}
