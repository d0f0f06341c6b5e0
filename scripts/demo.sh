#!/usr/bin/env bash
# Sets up, builds and runs the main road on a simulated machine: two Tessolan
# adapters behind the stand-in HBA API library and /sys, the stand-in vendor
# library libdqorj.so, and a package folder with reference.xml, mek_bootupdate
# and the boot image. The first adapter's boot code is older than the
# package's. Shows a run without switches (an upgrade of every adapter) and a
# /d report, each with its console output, component log and exit status.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/setup.sh
cmake --preset default >/dev/null
# Only what the demo runs: the two programs and the stand-in libraries.
cmake --build --preset default -j "$(nproc)" --target fwcomponent mek_bootupdate simhba dqorj_sim >/dev/null
build="$root/build/default"

machine=$(mktemp -d /tmp/fwdemo-XXXXXX)
trap 'rm -rf "$machine"' EXIT
pkg="$machine/pkg"
mkdir -p "$pkg" "$machine/root/etc/dqorj-sim" "$machine/root/usr/lib"

# The package: catalogue, flash tool and boot image.
cp tests/sim/component/reference.xml "$pkg/reference.xml"
cp "$build/src/cli/qorj/mek_bootupdate" "$pkg/mek_bootupdate"
printf 'boot image\n' >"$pkg/qor_boot_fw"

# Two adapters: QF2100 with boot code 3.2.0.0 (older), QF2200 with 3.2.1.0.
cp "$build/tests/sim/hba/libsimhba.so" "$machine/root/usr/lib/qorhbaapi.so"
printf 'tessolan /usr/lib/qorhbaapi.so\n' >"$machine/root/etc/hba.conf"
cat >"$machine/root/usr/lib/qorhbaapi.so.fixture" <<'FIXTURE'
label tessolan
adapter Tessolan adapter 0
node-wwn 20:00:00:1D:2F:00:00:00
subsystem 0x01011d2f
pci 0 5 0
OptionROMVersion 3.2.0.0
port 21:00:00:1D:2F:00:00:00
adapter Tessolan adapter 1
node-wwn 20:00:00:1D:2F:00:00:01
subsystem 0x01021d2f
pci 0 6 0
OptionROMVersion 3.2.1.0
port 21:00:00:1D:2F:00:00:01
FIXTURE
for adapter in "5 0x2100 0x0101" "6 0x2200 0x0102"; do
  read -r bus device subsystem <<<"$adapter"
  folder="$machine/root/sys/devices/pci0000:00/0000:00:02.0/0000:0$bus:00.0"
  mkdir -p "$folder"
  printf '0x1d2f\n' >"$folder/vendor"
  printf '%s\n' "$device" >"$folder/device"
  printf '0x1d2f\n' >"$folder/subsystem_vendor"
  printf '%s\n' "$subsystem" >"$folder/subsystem_device"
done

# The vendor library knows the same two adapters and updates them.
cp "$build/tests/sim/qorj/full/libdqorj.so" "$machine/root/usr/lib/libdqorj.so"
cat >"$machine/root/etc/dqorj-sim/fixture.json" <<'FIXTURE'
{ "adapters": [
  { "index": "20:00:00:1D:2F:00:00:00", "flash": { "mode": "succeed" } },
  { "index": "20:00:00:1D:2F:00:00:01", "flash": { "mode": "succeed" } } ] }
FIXTURE

run() {
  echo "== running: fwcomponent $*"
  # Show only this run's part of the log.
  mkdir -p "$machine/root/var/kiv"
  : >"$machine/root/var/kiv/Component.log"
  tests/sim/simrun.sh "$machine" -- "$build/src/component/fwcomponent" "$@"
  echo "== console"
  cat "$machine/stdout" "$machine/stderr"
  echo "== /var/kiv/Component.log"
  cat "$machine/root/var/kiv/Component.log"
  echo "== exit status: $(cat "$machine/status")"
  echo
}

echo "== package folder: reference.xml with $(grep -c '<device>' "$pkg/reference.xml") devices," \
  "mek_bootupdate, qor_boot_fw"
echo
run
run /d report.xml
echo "== report.xml"
cat "$pkg/report.xml"
