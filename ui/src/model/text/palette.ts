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
  /** The title lower-cased, when the caller keeps it ready (saves the work on every keystroke). */
  readonly titleLower?: string;
}

/** A query prepared once per keystroke: trimmed and lower-cased, and its characters without blanks. */
interface PreparedQuery {
  readonly q: string;
  readonly chars: readonly string[];
}

function prepareQuery(query: string): PreparedQuery {
  const q = query.trim().toLowerCase();
  return { q, chars: Array.from(q.replace(/\s+/g, "")) };
}

/** Whether the character at `position` starts a word: first, or after white space or _ . : + - */
function startsWord(text: string, position: number): boolean {
  if (position === 0) return true;
  const c = text.charCodeAt(position - 1);
  // _ . : + -
  if (c === 0x5f || c === 0x2e || c === 0x3a || c === 0x2b || c === 0x2d) return true;
  if (c === 0x20 || (c >= 0x09 && c <= 0x0d)) return true;
  return c > 0x7f && /\s/.test(text[position - 1] as string);
}

/**
 * The score of the lower-cased text `t`; null when it does not match. A subsequence match whose
 * score passes `bound` stops scoring and answers Infinity (it matches, but ranks below the bound);
 * whether it matches at all is still decided, since a text that does not match lets the keywords
 * answer instead.
 */
function scorePrepared(p: PreparedQuery, t: string, bound = Infinity): number | null {
  if (p.q === "") return 0;
  const at = t.indexOf(p.q);
  if (at === 0) return 0;
  if (at > 0) return 1 + at / 1000;
  let score = 10;
  let last = -1;
  for (const ch of p.chars) {
    const position = t.indexOf(ch, last + 1);
    if (position < 0) return null;
    if (score !== Infinity) {
      score += position - last - 1;
      if (!startsWord(t, position)) score += 0.5;
      if (score > bound) score = Infinity;
    }
    last = position;
  }
  return score;
}

/** The score of `text` for `query`: 0 for an empty query, null when the text does not match. */
export function scorePaletteMatch(query: string, text: string): number | null {
  return scorePrepared(prepareQuery(query), text.toLowerCase());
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
  const prepared = prepareQuery(query);
  for (let index = 0; index < commands.length; index++) {
    const entry = commands[index] as T;
    // Once the list is full, an entry scoring above the worst kept one cannot enter it.
    const bound = kept.length === limit ? (kept[limit - 1] as (typeof kept)[number]).score : Infinity;
    let score = scorePrepared(prepared, entry.titleLower ?? entry.title.toLowerCase(), bound);
    if (score === null && entry.keywords) score = scorePrepared(prepared, entry.keywords.toLowerCase(), bound);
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
