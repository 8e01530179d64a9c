import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Import rules per folder: model is pure logic; the bridge talks to the host; controllers hold the
// async flows without React; features render and act through actions and the store; widgets are
// plain React building blocks.
const react = ["react", "react-dom", "react/*", "react-dom/*", "lucide-react", "@tanstack/*"];
const rule = (groups, message) => ({ patterns: [{ group: groups, message }] });
const folderRules = {
  "src/model/**/*.{ts,tsx}": rule(
    [...react, "**/app/**", "**/bridge/**", "**/controllers/**", "**/features/**", "**/widgets/**"],
    "ui/src/model is pure logic: it imports only model modules.",
  ),
  "src/bridge/**/*.{ts,tsx}": rule(
    [...react, "**/app/**", "**/controllers/**", "**/features/**", "**/widgets/**"],
    "ui/src/bridge imports only itself and model types.",
  ),
  "src/controllers/**/*.{ts,tsx}": rule(
    [...react, "**/features/**", "**/widgets/**"],
    "Controllers are async flows over the bridge and the store, without React.",
  ),
  "src/features/**/*.{ts,tsx}": rule(
    ["**/bridge/**", "**/controllers/**"],
    "Features act through action ids and the store, never through the bridge or a controller.",
  ),
  "src/widgets/**/*.{ts,tsx}": rule(
    ["**/app/**", "**/bridge/**", "**/controllers/**", "**/features/**"],
    "Widgets import only React, styles and pure helpers.",
  ),
};

export default tseslint.config(
  { ignores: ["dist", "node_modules", "test-results", "playwright-report"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.strict],
    languageOptions: {
      ecmaVersion: 2022,
      globals: { ...globals.browser },
    },
    rules: {
      "@typescript-eslint/no-explicit-any": "error",
      "@typescript-eslint/consistent-type-imports": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // Text from files, targets and the back end is always rendered as text, never as HTML.
      "no-restricted-syntax": [
        "error",
        { selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']", message: "Render text, never HTML." },
        { selector: "MemberExpression[property.name=/^(innerHTML|outerHTML)$/]", message: "Render text, never HTML." },
      ],
    },
  },
  ...Object.entries(folderRules).map(([glob, restriction]) => ({
    files: [glob],
    ignores: ["**/*.test.ts", "**/*.test.tsx"],
    rules: { "no-restricted-imports": ["error", restriction] },
  })),
  {
    // The builders in src/model/testing serve tests, their helpers and the measurements, never the
    // page. A rule of its own, so the folder rules above still apply alongside it.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["**/*.test.ts", "**/*.test.tsx", "**/*test_support.ts", "src/model/testing/**"],
    rules: {
      "@typescript-eslint/no-restricted-imports": [
        "error",
        { patterns: [{ group: ["**/testing/*"], message: "Test builders are for tests only." }] },
      ],
    },
  },
  {
    files: ["e2e/**/*.ts", "*.config.ts", "tests/**/*.ts"],
    languageOptions: { globals: { ...globals.node } },
  },
);
