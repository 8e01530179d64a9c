import { describe, expect, it } from "vitest";

import { kSpeedscopeSchemaUrl, speedscopeFromTree, type SpeedscopeTreeNode } from "./speedscope.ts";

function node(functionName: string, selfCycles: number, children: SpeedscopeTreeNode[] = []): SpeedscopeTreeNode {
  return { functionName, selfCycles, children };
}

interface Profile {
  $schema: string;
  exporter: string;
  name: string;
  activeProfileIndex: number;
  shared: { frames: { name: string }[] };
  profiles: {
    type: string;
    name: string;
    unit: string;
    startValue: number;
    endValue: number;
    samples: number[][];
    weights: number[];
  }[];
}

function parse(text: string): Profile {
  return JSON.parse(text) as Profile;
}

describe("speedscopeFromTree", () => {
  it("writes the document in the published format", () => {
    const text = speedscopeFromTree([node("main", 5)], "profiler_2a");
    expect(text).not.toMatch(/\n/);
    expect(parse(text)).toEqual({
      $schema: kSpeedscopeSchemaUrl,
      exporter: "Celqor",
      name: "profiler_2a",
      activeProfileIndex: 0,
      shared: { frames: [{ name: "main" }] },
      profiles: [
        {
          type: "sampled",
          name: "profiler_2a (self cycles)",
          unit: "none",
          startValue: 0,
          endValue: 5,
          samples: [[0]],
          weights: [5],
        },
      ],
    });
  });

  it("lists a function once and samples it under each parent, in pre-order", () => {
    const tree = [
      node("rtos_start [entrypoint]", 0, [node("taskA", 10, [node("crc", 3)]), node("taskB", 7, [node("crc", 4)])]),
      node("idle", 2),
    ];
    const p = parse(speedscopeFromTree(tree, "x"));
    expect(p.shared.frames.map((f) => f.name)).toEqual(["rtos_start [entrypoint]", "taskA", "crc", "taskB", "idle"]);
    expect(p.profiles[0]?.samples).toEqual([[0, 1], [0, 1, 2], [0, 3], [0, 3, 2], [4]]);
    expect(p.profiles[0]?.weights).toEqual([10, 3, 7, 4, 2]);
    expect(p.profiles[0]?.endValue).toBe(26);
  });

  it("keeps a node without self cycles as a frame but not as a sample", () => {
    const p = parse(speedscopeFromTree([node("a", 0), node("b", 1)], "x"));
    expect(p.shared.frames).toHaveLength(2);
    expect(p.profiles[0]?.samples).toEqual([[1]]);
  });

  it("writes an empty profile for an empty tree", () => {
    const p = parse(speedscopeFromTree([], "x"));
    expect(p.shared.frames).toEqual([]);
    expect(p.profiles[0]).toMatchObject({ endValue: 0, samples: [], weights: [] });
  });
});
