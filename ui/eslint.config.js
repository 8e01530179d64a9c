import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Pure model code (ui/src/model) must stay free of React and of the host bridge so that it can be
// unit-tested directly and reused by the exports.
const modelRestrictions = {
  paths: [
    { name: "react", message: "ui/src/model is pure logic: no React imports." },
    { name: "react-dom", message: "ui/src/model is pure logic: no React imports." },
    { name: "react/jsx-runtime", message: "ui/src/model is pure logic: no React imports." },
    { name: "lucide-react", message: "ui/src/model is pure logic: no React imports." },
  ],
  patterns: [
    { group: ["react/*", "react-dom/*"], message: "ui/src/model is pure logic: no React imports." },
  ],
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
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    files: ["src/model/**/*.{ts,tsx}"],
    rules: { "no-restricted-imports": ["error", modelRestrictions] },
  },
  {
    files: ["e2e/**/*.ts", "*.config.ts", "tests/**/*.ts"],
    languageOptions: { globals: { ...globals.node } },
  },
);
