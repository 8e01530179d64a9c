import { describe, expect, it } from "vitest";

import { createAppActions } from "./actions.ts";

describe("the page's actions", () => {
  it.each([true, false])("build one registry without a repeated id (desktop shell %s)", (desktop) => {
    expect(() => createAppActions(desktop)).not.toThrow();
  });
});
