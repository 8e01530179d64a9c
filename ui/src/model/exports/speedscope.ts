// The call hierarchy of a snapshot as a sampled profile in the published Speedscope file format: one
// weighted sample per call-tree node with self cycles, its stack the frames from the root down.

export const kSpeedscopeSchemaUrl = "https://www.speedscope.app/file-format-schema.json";

/** The fields of a call-tree node that the profile is written from. */
export interface SpeedscopeTreeNode {
  functionName: string;
  selfCycles: number;
  children: readonly SpeedscopeTreeNode[];
}

/**
 * The Speedscope JSON (compact) of the tree under `roots`. Frames are named by function and listed
 * in order of first visit (depth first, pre-order), nodes without self cycles included.
 */
export function speedscopeFromTree(roots: readonly SpeedscopeTreeNode[], profileName: string): string {
  const frames: { name: string }[] = [];
  const frameIndex = new Map<string, number>();
  const samples: number[][] = [];
  const weights: number[] = [];
  let endValue = 0;

  // Explicit stack of (node, parent's frame stack) so a deep tree cannot exhaust the call stack.
  const pending: { node: SpeedscopeTreeNode; parent: readonly number[] }[] = [];
  for (let i = roots.length - 1; i >= 0; i--) pending.push({ node: roots[i] as SpeedscopeTreeNode, parent: [] });
  while (pending.length > 0) {
    const { node, parent } = pending.pop() as { node: SpeedscopeTreeNode; parent: readonly number[] };
    let index = frameIndex.get(node.functionName);
    if (index === undefined) {
      index = frames.length;
      frames.push({ name: node.functionName });
      frameIndex.set(node.functionName, index);
    }
    const stack = [...parent, index];
    if (node.selfCycles > 0) {
      samples.push(stack);
      weights.push(node.selfCycles);
      endValue += node.selfCycles;
    }
    for (let i = node.children.length - 1; i >= 0; i--)
      pending.push({ node: node.children[i] as SpeedscopeTreeNode, parent: stack });
  }

  return JSON.stringify({
    $schema: kSpeedscopeSchemaUrl,
    exporter: "Celqor",
    name: profileName,
    activeProfileIndex: 0,
    shared: { frames },
    profiles: [
      {
        type: "sampled",
        name: `${profileName} (self cycles)`,
        unit: "none",
        startValue: 0,
        endValue,
        samples,
        weights,
      },
    ],
  });
}
