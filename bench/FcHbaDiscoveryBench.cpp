// Cost of FcHbaAdapterList::discover per adapter: 1, 16 and 64 simulated
// adapters split over two HBA API libraries, each with its sysfs device.
// Runs in-process on a fixture machine folder (the discovery layer's test
// seam), so it needs no namespace: build/default/bench/fchba_bench.
//   registered: the registered library is the vendor's own (by-handle read)
//   direct:     every adapter's vendor library is opened directly, with the
//               unload and reload of both HBA API libraries around it
#include "FcHbaAdapterList.h"
#include "HbaApiLibrary.h"
#include "HbaTestMachine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

simhba::Library libraryOf(int first, int count, int bus)
{
    simhba::Library library;
    for (int i = first; i < first + count; ++i) {
        char pci[32];
        std::snprintf(pci, sizeof(pci), "pci 0 %x %x", bus, i % 8);
        library.adapters.push_back({"Tessolan QF2100 " + std::to_string(i),
                                    simhba::wwnText(0x2000001D2F000000ULL + i),
                                    {"subsystem 0x01011d2f", pci, "OptionROMVersion 3.2.1.0  "},
                                    {{simhba::wwnText(0x2100001D2F000000ULL + i), {}}}});
    }
    return library;
}

void setUpMachine(HbaTestMachine& machine, int adapters, bool direct)
{
    const int firstCount = (adapters + 1) / 2;
    const simhba::Library first = libraryOf(0, firstCount, 0x10);
    const simhba::Library second = libraryOf(firstCount, adapters - firstCount, 0x20);
    std::string conf;
    if (direct) {
        conf = "a " + machine.installLibrary("/usr/lib/liba.so", first) + "\nb " +
               machine.installLibrary("/usr/lib/libb.so", second) + "\n";
        simhba::Library vendor = first;
        vendor.adapters.insert(vendor.adapters.end(), second.adapters.begin(), second.adapters.end());
        machine.installLibrary("/usr/lib/qorhbaapi.so", vendor);
    } else {
        conf = "a " + machine.installLibrary("/usr/lib/qorhbaapi.so", first) + "\nb " +
               machine.installLibrary("/usr/lib64/qorhbaapi.so", second) + "\n";
    }
    machine.writeHbaConf(conf);
    for (int i = 0; i < adapters; ++i) {
        char folder[96];
        std::snprintf(folder, sizeof(folder), "/sys/devices/pci0000:00/0000:%02x:00.%x",
                      i < firstCount ? 0x10 : 0x20, i % 8);
        // Adapters sharing a PCI location share its folder.
        machine.writeFile(std::string(folder) + "/vendor", "0x1d2f\n");
        machine.writeFile(std::string(folder) + "/device", "0x2100\n");
        machine.writeFile(std::string(folder) + "/subsystem_vendor", "0x1d2f\n");
        machine.writeFile(std::string(folder) + "/subsystem_device", "0x0101\n");
    }
}

void BM_Discover(benchmark::State& state)
{
    const int adapters = static_cast<int>(state.range(0));
    const bool direct = state.range(1) != 0;
    HbaTestMachine machine;
    setUpMachine(machine, adapters, direct);
    for (auto _ : state) {
        FcHbaAdapterList list;
        if (list.discover() != 1)
            state.SkipWithError("a sysfs look-up command could not run");
        else if (static_cast<int>(list.records.size()) != adapters)
            state.SkipWithError("not every adapter was found");
        else if (std::string(list.records.back()->pciVendorDevice) == "N/A")
            state.SkipWithError("the sysfs lookup found no device folder");
        state.PauseTiming();
        resetHbaApiForTesting();
        state.ResumeTiming();
    }
    state.SetLabel(direct ? "direct" : "registered");
    state.counters["per_adapter"] = benchmark::Counter(
        adapters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Discover)
    ->ArgsProduct({{1, 16, 64}, {0, 1}})
    ->ArgNames({"adapters", "direct"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
