// Reads the fixture files beside these tests (Node only; used by the tests, never by the page).

import { readFileSync } from "node:fs";

export function fixture(name: string): string {
  return readFileSync(new URL(`./fixtures/${name}`, import.meta.url), "utf8");
}
