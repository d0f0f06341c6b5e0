#!/usr/bin/env bash
# Sets up, builds and runs fwcomponent on a simulated machine, in a package
# folder holding a sample reference.xml, then shows its console output, the
# component log it wrote and its exit status.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null

machine=$(mktemp -d /tmp/fwdemo-XXXXXX)
trap 'rm -rf "$machine"' EXIT
mkdir -p "$machine/pkg"
cp tests/sim/component/reference.xml "$machine/pkg/reference.xml"

echo "== package folder: reference.xml with $(grep -c '<device>' "$machine/pkg/reference.xml") devices"
echo "== running: fwcomponent (no switches)"
tests/sim/simrun.sh "$machine" -- "$root/build/default/src/component/fwcomponent"

echo "== console"
cat "$machine/stdout" "$machine/stderr"
echo "== /var/kiv/Component.log"
cat "$machine/root/var/kiv/Component.log" 2>/dev/null || echo "(none)"
echo "== exit status: $(cat "$machine/status")"
