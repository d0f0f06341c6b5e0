#!/usr/bin/env bash
# Runs one command on a simulated machine.
#
#   simrun.sh CASE_DIR [NAME=VALUE ...] -- COMMAND [ARG ...]
#
# The command runs in a private mount namespace in which these paths, and no
# others, are the case's own:
#   /etc, /var, /usr  overlays of the host's, with CASE_DIR/root/{etc,var,usr}
#                     as their upper layers: fixtures placed there before the
#                     run show through, and what the command writes there lands
#                     there, not on the host;
#   /sys              CASE_DIR/root/sys alone;
#   /run              CASE_DIR/run (on Debian /var/lock, a link to /run/lock,
#                     leads into it);
#   the working directory, CASE_DIR/pkg.
# Every other path is the host's: what the command writes under /tmp, /root,
# /dev, /, the clone or any other folder lands on the host (fwcomponent's
# "/d /h" writes the host's /h).
# The host's files that the programs look for (hidden_paths below) never show
# through: the machine starts without them, and a case that wants one puts it
# into its own tree.
#
# A COMMAND given as a relative path with a slash that exists in the caller's
# working directory is taken from there (build/default/...), unless that
# folder lies under /run or /sys, which the case replaces; any other is found
# as env finds it: a relative path from CASE_DIR/pkg (./mek_bootupdate), a bare
# name through PATH. NAME=VALUE settings are added to the command's
# environment. Stdin is /dev/null; stdout, stderr and the exit status go to
# CASE_DIR/{stdout,stderr,status}. Exits 0 when the command ran, 125 when the
# simulated machine could not be set up.
set -euo pipefail

fail() {
  printf 'simrun: %s\n' "$*" >&2
  exit 125
}

[[ $# -ge 2 ]] || fail "usage: simrun.sh CASE_DIR [NAME=VALUE ...] -- COMMAND [ARG ...]"
case_dir=$(realpath -- "$1") || fail "no case folder: $1"
shift

if [[ "${SIMRUN_INSIDE:-}" != "1" ]]; then
  [[ "$(id -u)" == "0" ]] || fail "the simulated machine needs root"
  unshare -m --propagation private true 2>/dev/null ||
    fail "cannot create a private mount namespace (unshare -m failed)"
  exec unshare -m --propagation private env SIMRUN_INSIDE=1 "$0" "$case_dir" "$@"
fi
unset SIMRUN_INSIDE

env_assignments=()
while [[ $# -gt 0 && "$1" != "--" ]]; do
  env_assignments+=("$1")
  shift
done
[[ $# -ge 2 ]] || fail "no command after --"
shift
# Resolved before any mount and before entering the package folder, so that it
# names the caller's file.
if [[ "$1" == */* && "$1" != /* && -e "$1" ]]; then
  command_path="$(pwd -P)/$1"
  shift
  set -- "$command_path" "$@"
fi

# A layer between the host and the case holds a whiteout for each of these:
# the host's copy never shows, not even inside a folder of that name that the
# case makes itself.
hidden_paths=(/etc/hba.conf /etc/redhat-release /etc/SuSE-release /var/kiv
  /usr/lib/libqlsdm.so /usr/lib64/libqlsdm-x86_64.so /usr/lib/cim/libqlsdm.so
  /usr/lib/libemsdm.so /usr/lib64/libemsdm.so /usr/lib/cim/libemsdm.so
  /usr/lib/qorhbaapi.so /usr/lib64/qorhbaapi.so /usr/lib/cim/qorhbaapi.so
  /usr/lib/libdqorj.so /usr/lib/x86_64-linux-gnu/libdqorj.so)
# Made once per case: later runs of the case mount the same layers again.
hiding_layer="$case_dir/.hidden"
mkdir -p "$hiding_layer/etc" "$hiding_layer/var" "$hiding_layer/usr"
for path in "${hidden_paths[@]}"; do
  # Where the host has no such folder there is nothing to hide, and a whiteout
  # in a folder of this layer alone would show as an entry of its own.
  [[ -d "$(dirname -- "$path")" ]] || continue
  mkdir -p "$(dirname -- "$hiding_layer$path")"
  [[ -e "$hiding_layer$path" ]] || mknod "$hiding_layer$path" c 0 0 || fail "cannot hide the host's $path"
done

for dir in etc var usr; do
  mkdir -p "$case_dir/root/$dir" "$case_dir/.work/$dir"
  mount -t overlay "sim-$dir" \
    -o "lowerdir=$hiding_layer/$dir:/$dir,upperdir=$case_dir/root/$dir,workdir=$case_dir/.work/$dir" "/$dir" ||
    fail "cannot mount the overlay over /$dir"
done
mkdir -p "$case_dir/root/sys" "$case_dir/pkg"
mount --bind "$case_dir/root/sys" /sys || fail "cannot mount the fixture tree over /sys"
# /run is the machine's own, locks included, so that runs of different cases
# never share a lock and the host's /run is never touched. Nothing the
# programs or the harness run needs the host's /run.
mkdir -p "$case_dir/run"
mount --bind "$case_dir/run" /run || fail "cannot mount the case's folder over /run"

cd "$case_dir/pkg"
status=0
env "${env_assignments[@]}" "$@" </dev/null >"$case_dir/stdout" 2>"$case_dir/stderr" || status=$?
printf '%s\n' "$status" >"$case_dir/status"
