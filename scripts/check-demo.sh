#!/usr/bin/env bash
# Runs scripts/demo.sh as a first run on a fresh copy of the tree (no build
# folder) and fails when it does not end with 0, writes anything on standard
# error, or shows a shell's error message: a first run must print nothing but
# the demo.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

copy=$(mktemp -d /tmp/fwdemo-copy-XXXXXX)
trap 'rm -rf "$copy"' EXIT
tar -C "$root" --exclude=./.git --exclude=./build --exclude='./build-*' -cf - . | tar -C "$copy/" -xf -

status=0
"$copy/scripts/demo.sh" >"$copy/demo.out" 2>"$copy/demo.err" || status=$?

# bash: "script: line 12: ..."; sh: "sh: 1: ...".
shell_errors=$(grep -E ': line [0-9]+: |^sh: [0-9]+: ' "$copy/demo.out" || true)
if [[ "$status" -ne 0 || -s "$copy/demo.err" || -n "$shell_errors" ]]; then
  echo "scripts/demo.sh on a fresh copy: exit status $status"
  echo "== standard error"
  cat "$copy/demo.err"
  echo "== shell errors in its output"
  printf '%s\n' "$shell_errors"
  exit 1
fi
echo "scripts/demo.sh on a fresh copy: ran cleanly"
