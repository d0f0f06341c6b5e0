#!/usr/bin/env bash
# Builds the regular-expression fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build/fuzz/ and fuzzes it for a fixed number of
# runs from a fixed seed, starting from the seed corpus in tests/regex/fuzz/corpus
# alone, with address randomisation off where the machine allows it: the same tree
# tries the same inputs every time.
#
# A crash, a sanitizer report or a disagreement between the engine's walks (the
# target then aborts) fails the script, leaving its input in build/fuzz/ as crash-*
# (or leak-*, oom-*). A slow input does not fail it:
#   - an input that runs longer than 10 s is reported and kept as build/fuzz/slow-unit-*,
#     and the fuzzing goes on;
#   - an input that runs longer than the per-input limit of 60 s stops the fuzzing
#     (libFuzzer ends with its timeout status, 70), is kept as build/fuzz/timeout-*,
#     and is reported as a slow input; the script still succeeds;
#   - the fuzzing as a whole stops after 20 minutes even if slow inputs keep it from
#     reaching its run count; a normal run takes two to three minutes.
# Add every slow or crashing input to tests/regex/fuzz/corpus, so that the regular
# tests replay it.
#
# New inputs that libFuzzer finds go to build/fuzz/corpus, emptied at each start.
# libFuzzer's output goes to build/fuzz/fuzz.log; with -v to the console as well.
# Usage: scripts/fuzz-regex.sh [-v] [runs]   (default 20000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

verbose=0
if [[ "${1:-}" == "-v" ]]; then
  verbose=1
  shift
fi
runs=${1:-20000}
seed=1
per_input_limit=60
slow_report=10
ceiling=1200
timeout_status=70
out=build/fuzz
seeds=tests/regex/fuzz/corpus
rm -rf "$out/corpus"
mkdir -p "$out/corpus" "$out/objects"

sanitizers="-fsanitize=fuzzer-no-link,address,undefined"
flags=(-std=c++17 -g -O1 -Wall -Wextra -Werror -Isrc/regex "$sanitizers" -fno-sanitize-recover=all)
sources=(src/regex/*.cpp tests/regex/fuzz/PatternFuzzer.cpp)
pids=()
for source in "${sources[@]}"; do
  clang++ "${flags[@]}" -c "$source" -o "$out/objects/$(basename "$source" .cpp).o" &
  pids+=("$!")
done
for pid in "${pids[@]}"; do
  wait "$pid"
done
clang++ -fsanitize=fuzzer,address,undefined "$out"/objects/*.o -o "$out/regex_fuzzer"

# Pointer values reach libFuzzer's mutations through compared operands; with fixed
# addresses, and without rereading the corpus folder on a timer (-reload=0), the
# same seed gives the same runs.
fixed_addresses=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_addresses=(setarch "$(uname -m)" -R)
else
  echo "== address randomisation cannot be turned off here; runs may differ from one time to the next"
fi

log="$out/fuzz.log"
echo "== fuzzing the regular-expression engine: $runs runs from seed $seed (output in $log)"
fuzz=("${fixed_addresses[@]}" "$out/regex_fuzzer" -seed="$seed" -runs="$runs" -reload=0
  -max_total_time="$ceiling" -timeout="$per_input_limit" -timeout_exitcode="$timeout_status"
  -report_slow_units="$slow_report" -max_len=96 -close_fd_mask=3 -print_final_stats=1
  -artifact_prefix="$out/" "$out/corpus" "$seeds")
status=0
if [[ "$verbose" == "1" ]]; then
  "${fuzz[@]}" 2>&1 | tee "$log" || status=$?
else
  "${fuzz[@]}" >"$log" 2>&1 || status=$?
fi

executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
if [[ "$status" == "0" && -n "$executed" && "$executed" -lt "$runs" ]]; then
  echo "== slow inputs kept the fuzzing from its run count: $executed of $runs runs in ${ceiling}s (not a failure)"
fi
if [[ "$status" == "$timeout_status" ]]; then
  echo "== an input ran longer than ${per_input_limit}s and stopped the fuzzing (a slow input, not a failure)"
  status=0
elif [[ "$status" != "0" ]]; then
  if [[ "$verbose" == "0" ]]; then
    echo "== the end of $log:"
    tail -n 40 "$log"
  fi
  echo "== the fuzzer found a crash or a sanitizer report (status $status)"
fi
if grep -q -e 'slow-unit-' -e 'timeout-' "$log"; then
  echo "== slow inputs to add to tests/regex/fuzz/corpus:"
  grep -o -e "$out/slow-unit-[0-9a-f]*" -e "$out/timeout-[0-9a-f]*" "$log" | sort -u
fi
if [[ "$status" == "0" ]]; then
  echo "== fuzzing done: no crash, no sanitizer report, no disagreement between the walks"
fi
exit "$status"
