#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build, then the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, then the demo on
# a fresh copy, then the regex fuzzing. Stops at the first step that fails;
# the last line is the verdict, and the exit status is 0 only when all passed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

step="setup"
verdict() {
  local status=$?
  if [[ "$status" -eq 0 ]]; then
    echo "scripts/test.sh: passed"
  else
    echo "scripts/test.sh: FAILED in $step (exit status $status)"
  fi
}
trap verdict EXIT

scripts/setup.sh

jobs=$(nproc)
for preset in default sanitize; do
  step="the $preset build"
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  step="the $preset tests"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done

# The demo as a first run on a fresh copy: no shell error, nothing on standard error.
step="the demo check"
echo "== demo"
scripts/check-demo.sh

# The regular-expression engine under libFuzzer: a fixed number of runs from a
# fixed seed (two to three minutes); a slow input is reported, a crash or a
# disagreement between the engine's walks fails. Its output is in build/fuzz/fuzz.log.
step="the regex fuzzing"
scripts/fuzz-regex.sh
