#!/usr/bin/env bash
# Builds the page (ui/dist) when its sources changed since the last build.
set -euo pipefail
# (Parameter expansions rather than programs: make run starts this on every run.)
tools=${0%/*}
[[ $0 == */* ]] || tools=.
[[ $tools == /* ]] || tools=$PWD/$tools
ui=$tools/../ui
[[ -f "$ui/package.json" ]] || exit 0
cd "$ui"
# Test output (test-results, playwright-report) is not a source of the page.
if [[ -f dist/index.html ]] && [[ -z $(find . -path ./node_modules -prune -o -path ./dist -prune -o \
    -path ./test-results -prune -o -path ./playwright-report -prune -o \
    -type f -newer dist/index.html -print -quit) ]]; then
  exit 0
fi
source "$tools/page-node.sh"
page_node_use
npm run --silent build >/dev/null
