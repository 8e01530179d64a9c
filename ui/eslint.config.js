import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Import rules per folder, one layer above the other: model → bridge → core → controllers → widgets →
// features → app. Nothing imports a layer above its own. model is pure logic; the bridge talks to the
// host; core holds the store, the state, the services, the selectors, the action registry and the
// tables, without React; controllers hold the async flows without React; widgets are plain React
// building blocks; features render and act through actions and the store; app is the composition
// root (mount, wiring, and the React hooks that features use). worker is the entry of the page's Web
// Worker, which runs model jobs.
const react = ["react", "react-dom", "react/*", "react-dom/*", "lucide-react", "@tanstack/*"];
const rule = (groups, message) => ({ patterns: [{ group: groups, message }] });
const above = {
  model: ["**/bridge/**", "**/core/**", "**/controllers/**", "**/widgets/**", "**/features/**", "**/app/**"],
  bridge: ["**/core/**", "**/controllers/**", "**/widgets/**", "**/features/**", "**/app/**"],
  core: ["**/controllers/**", "**/widgets/**", "**/features/**", "**/app/**"],
  controllers: ["**/widgets/**", "**/features/**", "**/app/**"],
  widgets: ["**/features/**", "**/app/**"],
};
const kFeatureMessage =
  "Features act through action ids and the store (app/hooks.ts), never through the bridge or a controller.";
/** A feature's imports: none of `groups`, and nothing from another feature's folder. */
const featureRule = (groups) => ({
  patterns: [
    { group: groups, message: kFeatureMessage },
    {
      regex: "^\\.\\./(?!\\.\\./)",
      message: "A feature never reaches into another feature's files: what two share moves to core, model or widgets.",
    },
  ],
});
const folderRules = {
  "src/model/**/*.{ts,tsx}": rule(
    [...react, ...above.model],
    "ui/src/model is pure logic: it imports only model modules.",
  ),
  "src/bridge/**/*.{ts,tsx}": rule([...react, ...above.bridge], "ui/src/bridge imports only itself and model types."),
  "src/core/**/*.{ts,tsx}": rule(
    [...react, ...above.core],
    "ui/src/core sits below the controllers: it imports model and bridge, never React.",
  ),
  "src/controllers/**/*.{ts,tsx}": rule(
    [...react, ...above.controllers],
    "Controllers are async flows over core, model and the bridge, without React.",
  ),
  "src/widgets/**/*.{ts,tsx}": rule(
    [...above.widgets, "**/bridge/**", "**/core/**", "**/controllers/**"],
    "Widgets import only React, styles and model types.",
  ),
  "src/features/**/*.{ts,tsx}": featureRule(["**/bridge/**", "**/controllers/**", "**/app/**", "!**/app/hooks.ts"]),
  // The worker runs the model's jobs and nothing else.
  "src/worker/**/*.{ts,tsx}": rule([...react, ...above.model], "ui/src/worker imports only model modules."),
  // A feature's action records are where its ids meet the controllers' flows.
  "src/features/*/actions.ts": featureRule(["**/bridge/**", "**/app/**"]),
};

// Text from files, targets and the back end is always rendered as text, never as HTML.
const kTextOnly = [
  { selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']", message: "Render text, never HTML." },
  { selector: "MemberExpression[property.name=/^(innerHTML|outerHTML)$/]", message: "Render text, never HTML." },
];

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
      "no-restricted-syntax": ["error", ...kTextOnly],
    },
  },
  {
    // Views change the state through actions (useAction), never by writing to the store.
    files: ["src/features/**/*.tsx", "src/widgets/**/*.tsx"],
    ignores: ["**/*.test.tsx"],
    rules: {
      "no-restricted-syntax": [
        "error",
        ...kTextOnly,
        { selector: "CallExpression[callee.property.name='setState']", message: "Run an action to change the state." },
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
