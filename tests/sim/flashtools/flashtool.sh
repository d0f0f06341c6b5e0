#!/usr/bin/env bash
# Stand-in for the vendors' flash tools: the QLogic vexlqlafwupdate and the
# Emulex kit's lx/elxflash.sh.
#
# Every call appends one line to $SIMFLASH_RECORD (default
# /var/tmp/flashtool.calls): the path it was started as, then each argument
# in brackets. With /q it prints the file inventory.txt next to it (if any)
# and exits with 0. Otherwise it writes a line to descriptors 1, 2 and 3 (when
# open), and then, when $SIMFLASH_SIGNAL is set, sends that signal to the
# shell that started it (the process the component waits for); it exits with
# $SIMFLASH_STATUS (default 0).
set -euo pipefail

record="${SIMFLASH_RECORD:-/var/tmp/flashtool.calls}"
{
  printf '%s' "$0"
  for argument in "$@"; do
    printf ' [%s]' "$argument"
  done
  printf '\n'
} >>"$record"

if [[ "${1:-}" == "/q" ]]; then
  inventory="$(dirname -- "$0")/inventory.txt"
  if [[ -f "$inventory" ]]; then
    cat -- "$inventory"
  fi
  exit 0
fi

echo "stand-in flash tool: updating"
echo "stand-in flash tool: on standard error" >&2
if { true >&3; } 2>/dev/null; then
  echo "stand-in flash tool: on descriptor 3" >&3
fi
if [[ -n "${SIMFLASH_SIGNAL:-}" ]]; then
  # Never the component itself, should a shell ever exec the tool.
  parent=$(cat "/proc/$PPID/comm")
  if [[ "$parent" != "sh" && "$parent" != "dash" && "$parent" != "bash" ]]; then
    echo "stand-in flash tool: started by $parent, not by a shell" >&2
    exit 99
  fi
  kill -s "$SIMFLASH_SIGNAL" "$PPID"
fi
exit "${SIMFLASH_STATUS:-0}"
