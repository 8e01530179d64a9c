// Fuzzy matching and ordering of command-palette entries. A substring match beats any subsequence
// match, an earlier substring beats a later one, and among subsequences fewer skipped characters and
// more matches at word starts rank higher. Scores: lower is better; null means no match.

export type PaletteGroup = "Action" | "View" | "Export" | "Function";

/** Ties between equal scores go to the earlier group. */
export const PALETTE_GROUP_ORDER: Readonly<Record<PaletteGroup, number>> = {
  Action: 0,
  View: 1,
  Export: 2,
  Function: 3,
};

export const kPaletteLimit = 50;

/** What matching and ordering need of an entry; the palette's entries carry more. */
export interface PaletteMatchable {
  readonly group: PaletteGroup;
  readonly title: string;
  readonly keywords?: string | null;
}

const kWordBreaks = new Set(["_", ".", ":", "+", "-"]);

function startsWord(text: string, position: number): boolean {
  if (position === 0) return true;
  const before = text[position - 1] as string;
  return kWordBreaks.has(before) || /\s/.test(before);
}

/** The score of `text` for `query`: 0 for an empty query, null when the text does not match. */
export function scorePaletteMatch(query: string, text: string): number | null {
  const q = query.trim().toLowerCase();
  if (q === "") return 0;
  const t = text.toLowerCase();
  const at = t.indexOf(q);
  if (at === 0) return 0;
  if (at > 0) return 1 + at / 1000;
  let score = 10;
  let last = -1;
  for (const ch of q.replace(/\s+/g, "")) {
    const position = t.indexOf(ch, last + 1);
    if (position < 0) return null;
    score += position - last - 1;
    if (!startsWord(t, position)) score += 0.5;
    last = position;
  }
  return score;
}

/**
 * The entries to show for `query`, best first: matched on the title, else on the keywords; ties
 * by group order, then by list position. Disabled entries are ranked like any other.
 */
export function filterPaletteCommands<T extends PaletteMatchable>(
  commands: readonly T[],
  query: string,
  limit: number = kPaletteLimit,
): T[] {
  // The best `limit` entries kept sorted as they are found: entries arrive in list order, so an
  // entry that only ties the worst kept one never displaces it, and the list position needs no key.
  // This keeps a keystroke over tens of thousands of function entries far below a full sort.
  const kept: { entry: T; score: number; group: number }[] = [];
  if (limit <= 0) return [];
  for (let index = 0; index < commands.length; index++) {
    const entry = commands[index] as T;
    let score = scorePaletteMatch(query, entry.title);
    if (score === null && entry.keywords) score = scorePaletteMatch(query, entry.keywords);
    if (score === null) continue;
    const group = PALETTE_GROUP_ORDER[entry.group];
    if (kept.length === limit) {
      const worst = kept[limit - 1] as (typeof kept)[number];
      if (score > worst.score || (score === worst.score && group >= worst.group)) continue;
      kept.pop();
    }
    let at = kept.length;
    while (at > 0) {
      const prev = kept[at - 1] as (typeof kept)[number];
      if (prev.score < score || (prev.score === score && prev.group <= group)) break;
      at--;
    }
    kept.splice(at, 0, { entry, score, group });
  }
  return kept.map((k) => k.entry);
}
