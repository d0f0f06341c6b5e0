#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build, then the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, then the demo on
# a fresh copy, then the regex fuzzing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/setup.sh

jobs=$(nproc)
for preset in default sanitize; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done

# The demo as a first run on a fresh copy: no shell error, nothing on standard error.
echo "== demo"
scripts/check-demo.sh

# The regular-expression engine under libFuzzer: a fixed number of runs from a
# fixed seed (two to three minutes); a slow input is reported, a crash or a
# disagreement between the engine's walks fails.
scripts/fuzz-regex.sh
