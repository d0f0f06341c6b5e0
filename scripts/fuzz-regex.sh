#!/usr/bin/env bash
# Builds the regular-expression fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build/fuzz/ and fuzzes it for a bounded time,
# starting from the seed corpus in tests/regex/fuzz/corpus. New inputs that libFuzzer
# finds stay in build/fuzz/corpus; a crash or hang leaves its input in build/fuzz/.
# Usage: scripts/fuzz-regex.sh [seconds]   (default 60)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

seconds=${1:-60}
out=build/fuzz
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

echo "== fuzzing the regular-expression engine for ${seconds}s"
"$out/regex_fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=96 -close_fd_mask=3 \
  -artifact_prefix="$out/" "$out/corpus" tests/regex/fuzz/corpus
