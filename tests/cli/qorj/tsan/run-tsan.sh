#!/usr/bin/env bash
# Builds the update-wait tests under ThreadSanitizer in BUILD_DIR and runs them;
# any report of a data race fails the run.
#
#   run-tsan.sh BUILD_DIR
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: run-tsan.sh BUILD_DIR" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$build/mekqorj_wait_tsan"
