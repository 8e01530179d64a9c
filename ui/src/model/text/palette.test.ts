import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { PALETTE_GROUP_ORDER, filterPaletteCommands, scorePaletteMatch } from "./palette.ts";
import type { PaletteGroup, PaletteMatchable } from "./palette.ts";

interface Entry extends PaletteMatchable {
  id: string;
}

const entries: Entry[] = [
  { id: "capture", group: "Action", title: "Capture hardware snapshot", keywords: "prof-dump serial" },
  { id: "live", group: "Action", title: "Stop live capture" },
  { id: "view-metrics", group: "View", title: "Go to Metrics" },
  { id: "export-bin", group: "Export", title: "Export snapshot (.bin)", keywords: "prof-bin save" },
  { id: "fn-1-0", group: "Function", title: "capture_isr" },
];

describe("scorePaletteMatch", () => {
  it.each([
    ["empty query", "", "anything", 0],
    ["blank query", "   ", "anything", 0],
    ["substring at 0", "cap", "Capture hardware snapshot", 0],
    ["substring at 10", "cap", "Stop live capture", 1.01],
    ["query trimmed and lower-cased", "  CAP ", "Stop live capture", 1.01],
    ["subsequence across words", "xpbin", "Export snapshot (.bin)", 28],
    ["subsequence ignores inner blanks", "x p b i n", "Export snapshot (.bin)", 28],
    ["word starts after separators earn no penalty", "fc", "foo_cat", 13],
    ["missing character", "zzz", "Export snapshot (.bin)", null],
    ["order matters", "nib", "bin", null],
  ])("%s", (_name, query, text, score) => {
    const got = scorePaletteMatch(query, text);
    if (score === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(score, 10);
  });

  it("ranks any substring before any subsequence", () => {
    fc.assert(
      fc.property(
        fc.string({ minLength: 1, maxLength: 6 }),
        fc.string({ maxLength: 20 }),
        fc.string({ maxLength: 1000 }),
        (q, pre, post) => {
          fc.pre(q.trim() !== "");
          const s = scorePaletteMatch(q, pre + q + post);
          expect(s).not.toBeNull();
          expect(s as number).toBeLessThan(10);
        },
      ),
    );
  });
});

describe("filterPaletteCommands", () => {
  const ids = (list: Entry[]): string[] => list.map((e) => e.id);

  it("puts the earlier substring first", () => {
    expect(ids(filterPaletteCommands(entries, "cap"))).toEqual(["capture", "fn-1-0", "live"]);
  });

  it("matches keywords when the title does not", () => {
    expect(ids(filterPaletteCommands(entries, "prof-bin"))).toEqual(["export-bin"]);
    expect(ids(filterPaletteCommands(entries, "xpbin"))).toEqual(["export-bin"]);
  });

  it("answers nothing for a query nothing matches", () => {
    expect(filterPaletteCommands(entries, "zzz")).toEqual([]);
  });

  it("orders an empty query by group, then by list position, and cuts at the limit", () => {
    const groups: PaletteGroup[] = ["Function", "Export", "View", "Action"];
    const many: Entry[] = [];
    for (let i = 0; i < 200; i++) {
      const group = groups[i % 4] as PaletteGroup;
      many.push({ id: `${group}-${i}`, group, title: `t${i}` });
    }
    const shown = filterPaletteCommands(many, "");
    expect(shown).toHaveLength(50);
    expect(shown.slice(0, 3).map((e) => e.id)).toEqual(["Action-3", "Action-7", "Action-11"]);
    expect(shown[49]?.id).toBe("Action-199");
    expect(filterPaletteCommands(many, "", 120)[50]?.id).toBe("View-2");
  });

  it("ranks a matching title by its own score even when its keywords would score better", () => {
    const list: Entry[] = [
      { id: "fn", group: "Function", title: "abc" },
      { id: "act", group: "Action", title: "a_x_b", keywords: "ab" },
    ];
    expect(scorePaletteMatch("ab", "a_x_b")).toBe(13);
    expect(ids(filterPaletteCommands(list, "ab", 1))).toEqual(["fn"]);
    expect(ids(filterPaletteCommands(list, "ab", 2))).toEqual(["fn", "act"]);
  });

  it("lets the keywords answer for a title that starts a match it cannot finish, even when the list is full", () => {
    // With one place kept by "a_b_c" (score 12), "axxb" passes that score before it runs out of
    // query; it does not match, so its keywords decide, and they match at the start.
    const list: Entry[] = [
      { id: "kept", group: "Action", title: "a_b_c" },
      { id: "keywords", group: "Action", title: "axxb", keywords: "abc" },
    ];
    expect(scorePaletteMatch("abc", "a_b_c")).toBe(12);
    expect(scorePaletteMatch("abc", "axxb")).toBeNull();
    expect(ids(filterPaletteCommands(list, "abc", 1))).toEqual(["keywords"]);
  });

  it("equals a full stable sort cut at the limit", () => {
    const group = fc.constantFrom<PaletteGroup>("Action", "View", "Export", "Function");
    const text = fc.string({ unit: fc.constantFrom("a", "b", "c", " ", "_"), maxLength: 8 });
    const entry = fc.record({ group, title: text, keywords: fc.option(text, { nil: undefined }) });
    fc.assert(
      fc.property(
        fc.array(entry, { maxLength: 80 }),
        fc.string({ unit: fc.constantFrom("a", "b", "c"), maxLength: 3 }),
        fc.integer({ min: 1, max: 60 }),
        (list, query, limit) => {
          const withIds = list.map((e, i) => ({ ...e, id: String(i) }));
          const expected = withIds
            .map((e, index) => ({
              e,
              index,
              score: scorePaletteMatch(query, e.title) ?? (e.keywords ? scorePaletteMatch(query, e.keywords) : null),
            }))
            .flatMap((x) => (x.score === null ? [] : [{ ...x, score: x.score }]))
            .sort(
              (a, b) =>
                a.score - b.score ||
                PALETTE_GROUP_ORDER[a.e.group] - PALETTE_GROUP_ORDER[b.e.group] ||
                a.index - b.index,
            )
            .slice(0, limit)
            .map((x) => x.e.id);
          expect(ids(filterPaletteCommands(withIds, query, limit))).toEqual(expected);
        },
      ),
    );
  });
});
