// A stand-in vendor HBA API library with the vendors' KIVFC_ extension.
//
// Its behaviour comes from a fixture file beside the library file itself
// (<library path>.fixture, found through dladdr), reread whenever the library
// is registered or loaded; the keys are described in SimHbaFixture.h. Every
// call is appended to the trace file that the fixture names, one line each:
// "<label> <call> [arguments]", plus "<label> loaded" and "<label> unloaded"
// when the file is mapped and unmapped.

#include "HbaApiTypes.h"

#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// C linkage keeps these entry points' names unmangled, and default visibility puts them in the
// dynamic symbol table, which is where a loader looks names up.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One port of an adapter: the two records the per-port calls copy out, each with the status that
// is returned in place of the record when it is not HBA_STATUS_OK.
struct SimPort {
    HBA_PORTATTRIBUTES attributes{};
    HBA_PORTSTATISTICS statistics{};
    HBA_STATUS attributesStatus = HBA_STATUS_OK;
    HBA_STATUS statisticsStatus = HBA_STATUS_OK;
};

// The two status fields for KIVFC_ calls are plain ints because those calls return int. The two
// flags record whether the fixture gave NumberOfPorts or kivfc-node-wwn, so that readFixture's
// final pass keeps those values instead of overwriting them. handle is set to 0x100 plus the
// adapter's position when the adapter line is read.
struct SimAdapter {
    std::string name;
    HBA_STATUS nameStatus = HBA_STATUS_OK;
    int kivfcNameStatus = 0;
    HBA_HANDLE handle = 0;
    HBA_STATUS attributesStatus = HBA_STATUS_OK;
    int attributes2Status = 0;
    bool numberOfPortsSet = false;
    bool kivfcWwnSet = false;
    HBA_ADAPTERATTRIBUTES attributes{};
    KIVFC_ADAPTERATTRIBUTES2 attributes2{};
    std::vector<SimPort> ports;
};

// Each default here is the value a fixture key takes when its line is absent.
struct SimLibrary {
    std::string label = "sim";
    std::string trace;
    HBA_UINT32 version = 1;
    HBA_STATUS registerStatus = HBA_STATUS_OK;
    HBA_STATUS loadStatus = HBA_STATUS_OK;
    int kivfcLoadStatus = 0;
    // -1 means no adapter-count line: countOfAdapters then reports the number of adapters listed.
    long long adapterCount = -1;
    std::set<std::string> omitted;
    std::map<std::string, HBA_STATUS> results;
    std::vector<SimAdapter> adapters;
};

// Built on first use: the load hook may run before this file's static initialisers.
SimLibrary& state()
{
    static SimLibrary library;
    return library;
}

// Plain arrays, so that the unload hook never meets a destroyed string.
char traceLabel[256];
// readFixture fills both arrays with snprintf, which truncates to the array and always ends it
// with a NUL. An empty path turns tracing off.
char tracePath[4096];

// dladdr on an address inside this function names the shared object that holds it, so each copy of
// the library finds the fixture beside its own file. On failure the result is empty, and the
// fixture opened is then ".fixture" relative to the working directory.
std::string ownPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownPath), &info) == 0 || info.dli_fname == nullptr)
        return "";
    return info.dli_fname;
}

// Base 0 accepts decimal, "0x" hex and leading-zero octal. A leading '-' goes through strtoll, so
// "-1" becomes all ones, and casting back to a signed target restores -1. Text that is not a
// number gives 0.
unsigned long long number(const std::string& text)
{
    if (!text.empty() && text[0] == '-')
        return static_cast<unsigned long long>(std::strtoll(text.c_str(), nullptr, 0));
    return std::strtoull(text.c_str(), nullptr, 0);
}

// "\xNN" stands for any byte, "\\" for a backslash.
std::string unescape(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// Copies up to the whole field: a text as long as the field has no NUL.
template <size_t N>
void setText(char (&field)[N], const std::string& value)
{
    std::memset(field, 0, N);
    std::memcpy(field, value.data(), value.size() < N ? value.size() : N);
}

// Groups that sscanf cannot read stay 0 because the array starts zeroed. "10:00:00:90" sets bytes
// 0 to 3 and leaves bytes 4 to 7 at 0. Each group keeps only its low byte.
void setWwn(HBA_WWN& wwn, const std::string& text)
{
    unsigned values[8] = {};
    std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x:%x:%x", &values[0], &values[1], &values[2],
                &values[3], &values[4], &values[5], &values[6], &values[7]);
    for (int i = 0; i < 8; ++i)
        wwn.wwn[i] = static_cast<HBA_UINT8>(values[i]);
}

// Two hex digits per byte, byte 0 first: "0001" gives bits[0]=0x00 and bits[1]=0x01. A trailing
// odd digit is ignored, digits beyond the array are dropped, and unset bytes stay zero.
void setBytes(HBA_FC4TYPES& types, const std::string& hex)
{
    std::memset(types.bits, 0, sizeof(types.bits));
    for (size_t i = 0; i + 1 < hex.size() && i / 2 < sizeof(types.bits); i += 2)
        types.bits[i / 2] = static_cast<HBA_UINT8>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
}

// Returns whether key named one of the text fields, which lets adapterKey stop once a text key has
// been stored.
bool adapterText(HBA_ADAPTERATTRIBUTES& a, const std::string& key, const std::string& value)
{
    if (key == "Manufacturer") setText(a.Manufacturer, value);
    else if (key == "SerialNumber") setText(a.SerialNumber, value);
    else if (key == "Model") setText(a.Model, value);
    else if (key == "ModelDescription") setText(a.ModelDescription, value);
    else if (key == "NodeSymbolicName") setText(a.NodeSymbolicName, value);
    else if (key == "HardwareVersion") setText(a.HardwareVersion, value);
    else if (key == "DriverVersion") setText(a.DriverVersion, value);
    else if (key == "OptionROMVersion") setText(a.OptionROMVersion, value);
    else if (key == "FirmwareVersion") setText(a.FirmwareVersion, value);
    else if (key == "DriverName") setText(a.DriverName, value);
    else return false;
    return true;
}

// Keys that match nothing here are ignored.
void portKey(SimPort& port, const std::string& key, const std::string& value)
{
    HBA_PORTATTRIBUTES& p = port.attributes;
    if (key == "port-attributes-status") port.attributesStatus = static_cast<HBA_STATUS>(number(value));
    else if (key == "statistics-status") port.statisticsStatus = static_cast<HBA_STATUS>(number(value));
    else if (key == "PortFcId") p.PortFcId = static_cast<HBA_UINT32>(number(value));
    else if (key == "PortType") p.PortType = static_cast<HBA_UINT32>(number(value));
    else if (key == "PortState") p.PortState = static_cast<HBA_UINT32>(number(value));
    else if (key == "PortSupportedSpeed") p.PortSupportedSpeed = static_cast<HBA_UINT32>(number(value));
    else if (key == "PortSpeed") p.PortSpeed = static_cast<HBA_UINT32>(number(value));
    else if (key == "PortMaxFrameSize") p.PortMaxFrameSize = static_cast<HBA_UINT32>(number(value));
    else if (key == "PortSymbolicName") setText(p.PortSymbolicName, value);
    else if (key == "OSDeviceName") setText(p.OSDeviceName, value);
    else if (key == "FabricName") setWwn(p.FabricName, value);
    else if (key == "NodeWWN") setWwn(p.NodeWWN, value);
    else if (key == "PortSupportedFc4Types") setBytes(p.PortSupportedFc4Types, value);
    else if (key == "PortActiveFc4Types") setBytes(p.PortActiveFc4Types, value);
    else if (key == "statistics") {
        std::istringstream words(value);
        std::string word;
        // The counters are walked as an array in declaration order, starting at
        // SecondsSinceLastReset. A line with fewer than 15 words sets only the first counters and
        // leaves the rest as they were.
        HBA_INT64* counters = &port.statistics.SecondsSinceLastReset;
        for (int i = 0; i < 15 && (words >> word); ++i)
            counters[i] = static_cast<HBA_INT64>(number(word));
    }
}

void adapterKey(SimAdapter& adapter, const std::string& key, const std::string& value)
{
    // rfind(x, 0) == 0 is a starts-with test. Once a port exists, port keys go to the most recent
    // port; before any port line they fall through and are ignored. Adapter keys such as
    // Manufacturer still reach the adapter after its ports. The lowercase "port" key that opens a
    // port does not match the "Port" prefix.
    if (!adapter.ports.empty() && (key.rfind("Port", 0) == 0 || key == "OSDeviceName" ||
                                   key == "FabricName" || key == "NodeWWN" ||
                                   key == "statistics" || key == "statistics-status" ||
                                   key == "port-attributes-status")) {
        portKey(adapter.ports.back(), key, value);
        return;
    }
    if (adapterText(adapter.attributes, key, value)) return;
    if (key == "name-status") adapter.nameStatus = static_cast<HBA_STATUS>(number(value));
    else if (key == "kivfc-name-status") adapter.kivfcNameStatus = static_cast<int>(number(value));
    else if (key == "handle") adapter.handle = static_cast<HBA_HANDLE>(number(value));
    else if (key == "attributes-status") adapter.attributesStatus = static_cast<HBA_STATUS>(number(value));
    else if (key == "attributes2-status") adapter.attributes2Status = static_cast<int>(number(value));
    else if (key == "node-wwn") setWwn(adapter.attributes.NodeWWN, value);
    else if (key == "kivfc-node-wwn") {
        // The flag lets readFixture restore this value after it copies the standard record over
        // the extended one.
        setWwn(adapter.attributes2.standard.NodeWWN, value);
        adapter.kivfcWwnSet = true;
    } else if (key == "VendorSpecificID") adapter.attributes.VendorSpecificID = static_cast<HBA_UINT32>(number(value));
    else if (key == "NumberOfPorts") {
        // An explicit NumberOfPorts overrides the count of listed ports, so a fixture can claim
        // more or fewer ports than it describes.
        adapter.attributes.NumberOfPorts = static_cast<HBA_UINT32>(number(value));
        adapter.numberOfPortsSet = true;
    } else if (key == "subsystem") adapter.attributes2.SubsystemId = static_cast<HBA_UINT32>(number(value));
    else if (key == "pci") {
        // Three hex numbers separated by blanks, each cut to a byte. Numbers that are missing stay
        // 0.
        unsigned domain = 0, bus = 0, function = 0;
        std::sscanf(value.c_str(), "%x %x %x", &domain, &bus, &function);
        adapter.attributes2.PciDomain = static_cast<HBA_UINT8>(domain);
        adapter.attributes2.PciBus = static_cast<HBA_UINT8>(bus);
        adapter.attributes2.PciFunction = static_cast<HBA_UINT8>(function);
    } else if (key == "port") {
        SimPort port;
        // A new port starts with these PortType and PortState values unless later lines set them.
        // Each port line appends a port, and the port keys that follow apply to it.
        port.attributes.PortType = 5;
        port.attributes.PortState = 2;
        setWwn(port.attributes.PortWWN, value);
        adapter.ports.push_back(port);
    }
}

// The fixture is parsed into a fresh SimLibrary that replaces the whole state, so a reread drops
// everything set before. A missing file resets everything to the defaults. Once the first adapter
// line is read, every key except label and trace goes to the latest adapter, so library keys such
// as version, omit and result must come before it.
void readFixture()
{
    SimLibrary fresh;
    std::ifstream in(ownPath() + ".fixture");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        // The key runs up to the first blank. Only the value is unescaped. A line with no blank
        // has an empty value.
        const std::string value = space == std::string::npos ? "" : unescape(line.substr(space + 1));
        if (key == "adapter") {
            SimAdapter adapter;
            adapter.name = value;
            // The first adapter gets 0x100, the second 0x101, and so on, unless a handle line
            // replaces it.
            adapter.handle = static_cast<HBA_HANDLE>(0x100 + fresh.adapters.size());
            fresh.adapters.push_back(adapter);
        } else if (!fresh.adapters.empty() && key != "label" && key != "trace") {
            adapterKey(fresh.adapters.back(), key, value);
        } else if (key == "label") fresh.label = value;
        else if (key == "trace") fresh.trace = value;
        else if (key == "version") fresh.version = static_cast<HBA_UINT32>(number(value));
        else if (key == "register-status") fresh.registerStatus = static_cast<HBA_STATUS>(number(value));
        else if (key == "load-status") fresh.loadStatus = static_cast<HBA_STATUS>(number(value));
        else if (key == "kivfc-load-status") fresh.kivfcLoadStatus = static_cast<int>(number(value));
        else if (key == "adapter-count") fresh.adapterCount = static_cast<long long>(number(value));
        else if (key == "omit") fresh.omitted.insert(value);
        else if (key == "result") {
            // With no blank, blank is npos and npos + 1 wraps to 0, so the whole value is both the
            // name and the text given to number(), which yields 0.
            const size_t blank = value.find(' ');
            fresh.results[value.substr(0, blank)] =
                static_cast<HBA_STATUS>(number(value.substr(blank + 1)));
        }
    }
    for (SimAdapter& adapter : fresh.adapters) {
        if (!adapter.numberOfPortsSet)
            adapter.attributes.NumberOfPorts = static_cast<HBA_UINT32>(adapter.ports.size());
        HBA_WWN kivfcWwn = adapter.attributes2.standard.NodeWWN;
        adapter.attributes2.standard = adapter.attributes;
        if (adapter.kivfcWwnSet)
            adapter.attributes2.standard.NodeWWN = kivfcWwn;
    }
    // The label and path are copied into the plain arrays before the state is replaced, so trace
    // always matches the fixture just read.
    std::snprintf(traceLabel, sizeof(traceLabel), "%s", fresh.label.c_str());
    std::snprintf(tracePath, sizeof(tracePath), "%s", fresh.trace.c_str());
    state() = fresh;
}

void trace(const std::string& call)
{
    if (tracePath[0] == '\0')
        return;
    // The file is opened in append mode and closed on every line, so each line reaches the file at
    // once and the unload hook needs no open stream. A file that cannot be opened drops the line
    // silently.
    FILE* out = std::fopen(tracePath, "a");
    if (out == nullptr)
        return;
    std::fprintf(out, "%s %s\n", traceLabel, call.c_str());
    std::fclose(out);
}

// Lowercase hex with a 0x prefix: handle 256 becomes "0x100".
std::string hex(unsigned long long value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", value);
    return text;
}

// adapter-count changes only what the count calls report. The name calls are still bounded by the
// adapters listed, so adapter-count 3 with one adapter reports 3, yet index 1 is out of range.
int countOfAdapters()
{
    return state().adapterCount >= 0 ? static_cast<int>(state().adapterCount)
                                     : static_cast<int>(state().adapters.size());
}

// Handle 0 never matches, so "handle 0" makes both opens fail and every later call with 0 gets
// HBA_STATUS_ERROR_INVALID_HANDLE. When handles are duplicated, the first adapter listed wins.
SimAdapter* byHandle(HBA_HANDLE handle)
{
    for (SimAdapter& adapter : state().adapters) {
        if (adapter.handle == handle && handle != 0)
            return &adapter;
    }
    return nullptr;
}

// Exact match; when names are duplicated, the first adapter listed wins.
SimAdapter* byName(const char* name)
{
    for (SimAdapter& adapter : state().adapters) {
        if (adapter.name == name)
            return &adapter;
    }
    return nullptr;
}

// Both name calls: the adapter's name, unless the index or the fixture fails it.
template <typename Status>
Status copyName(HBA_UINT32 index, Status SimAdapter::*status, Status outOfRange, char* name)
{
    if (index >= state().adapters.size())
        return outOfRange;
    const SimAdapter& adapter = state().adapters[index];
    if (adapter.*status != 0)
        return adapter.*status;
    // The caller's buffer is 256 bytes; a longer name is this library's fault.
    std::snprintf(name, 256, "%s", adapter.name.c_str());
    return 0;
}

// An unknown name gives 0, the value both opens return on failure.
HBA_HANDLE handleOf(const char* name)
{
    const SimAdapter* adapter = byName(name);
    return adapter == nullptr ? 0 : adapter->handle;
}

// Both attribute calls: the adapter's record, unless the handle or the fixture fails it.
template <typename Status, typename Record>
Status copyAdapterRecord(HBA_HANDLE handle, Status SimAdapter::*status, Record SimAdapter::*record,
                         Record* out)
{
    const SimAdapter* adapter = byHandle(handle);
    if (adapter == nullptr)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    if (adapter->*status != 0)
        return adapter->*status;
    *out = adapter->*record;
    return 0;
}

// Both per-port calls: the port's record, unless the handle, the index or the fixture fails it.
template <typename Record>
HBA_STATUS copyPortRecord(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_STATUS SimPort::*status,
                          Record SimPort::*record, Record* out)
{
    const SimAdapter* adapter = byHandle(handle);
    if (adapter == nullptr)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    if (portIndex >= adapter->ports.size())
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    const SimPort& port = adapter->ports[portIndex];
    if (port.*status != HBA_STATUS_OK)
        return port.*status;
    *out = port.*record;
    return HBA_STATUS_OK;
}

// Records the call name and handle, then returns the status set by a "result" line for that name,
// or HBA_STATUS_OK. The entry points built on this write nothing to their output arguments.
HBA_STATUS resultOf(const char* call, HBA_HANDLE handle)
{
    trace(std::string(call) + " " + hex(handle));
    auto found = state().results.find(call);
    return found == state().results.end() ? HBA_STATUS_OK : found->second;
}

// Runs when the file is mapped, before any entry point. The fixture must be read first so that the
// "loaded" line has a trace path and label.
__attribute__((constructor)) void onLoad()
{
    readFixture();
    trace("loaded");
}

// Relies only on the plain arrays, which stay valid while static objects are being destroyed.
__attribute__((destructor)) void onUnload()
{
    trace("unloaded");
}

HBA_UINT32 simGetVersion()
{
    trace("HBA_GetVersion");
    return state().version;
}

HBA_STATUS simLoadLibrary()
{
    trace("HBA_LoadLibrary");
    return state().loadStatus;
}

HBA_STATUS simFreeLibrary()
{
    trace("HBA_FreeLibrary");
    return HBA_STATUS_OK;
}

HBA_UINT32 simGetNumberOfAdapters()
{
    trace("HBA_GetNumberOfAdapters");
    return static_cast<HBA_UINT32>(countOfAdapters());
}

HBA_STATUS simGetAdapterName(HBA_UINT32 index, char* name)
{
    trace("HBA_GetAdapterName " + std::to_string(index));
    const HBA_STATUS outOfRange = HBA_STATUS_ERROR_ILLEGAL_INDEX;
    return copyName(index, &SimAdapter::nameStatus, outOfRange, name);
}

HBA_HANDLE simOpenAdapter(char* name)
{
    trace(std::string("HBA_OpenAdapter ") + name);
    return handleOf(name);
}

// Tracing is all this does: adapters keep no open or closed state, so calls that use a handle
// after it is closed still succeed.
void simCloseAdapter(HBA_HANDLE handle)
{
    trace("HBA_CloseAdapter " + hex(handle));
}

HBA_STATUS simGetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes)
{
    trace("HBA_GetAdapterAttributes " + hex(handle));
    return copyAdapterRecord(handle, &SimAdapter::attributesStatus, &SimAdapter::attributes, attributes);
}

HBA_STATUS simGetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                       HBA_PORTATTRIBUTES* attributes)
{
    trace("HBA_GetAdapterPortAttributes " + hex(handle) + " " + std::to_string(portIndex));
    return copyPortRecord(handle, portIndex, &SimPort::attributesStatus, &SimPort::attributes, attributes);
}

HBA_STATUS simGetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                HBA_PORTSTATISTICS* statistics)
{
    trace("HBA_GetPortStatistics " + hex(handle) + " " + std::to_string(portIndex));
    return copyPortRecord(handle, portIndex, &SimPort::statisticsStatus, &SimPort::statistics, statistics);
}

HBA_STATUS simGetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32, HBA_UINT32,
                                          HBA_PORTATTRIBUTES*)
{
    return resultOf("HBA_GetDiscoveredPortAttributes", handle);
}

HBA_STATUS simGetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN, HBA_PORTATTRIBUTES*)
{
    return resultOf("HBA_GetPortAttributesByWWN", handle);
}

HBA_STATUS simSendCTPassThru(HBA_HANDLE handle, void*, HBA_UINT32, void*, HBA_UINT32)
{
    return resultOf("HBA_SendCTPassThru", handle);
}

// The status is discarded because the entry returns nothing, yet the call is still traced.
void simRefreshInformation(HBA_HANDLE handle)
{
    resultOf("HBA_RefreshInformation", handle);
}

void simResetStatistics(HBA_HANDLE handle, HBA_UINT32)
{
    resultOf("HBA_ResetStatistics", handle);
}

HBA_STATUS simGetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING*)
{
    return resultOf("HBA_GetFcpTargetMapping", handle);
}

HBA_STATUS simGetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING*)
{
    return resultOf("HBA_GetFcpPersistentBinding", handle);
}

HBA_STATUS simGetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO*, HBA_UINT32*)
{
    return resultOf("HBA_GetEventBuffer", handle);
}

HBA_STATUS simSetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO*)
{
    return resultOf("HBA_SetRNIDMgmtInfo", handle);
}

HBA_STATUS simGetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO*)
{
    return resultOf("HBA_GetRNIDMgmtInfo", handle);
}

HBA_STATUS simSendRNID(HBA_HANDLE handle, HBA_WWN, HBA_WWNTYPE, void*, HBA_UINT32*)
{
    return resultOf("HBA_SendRNID", handle);
}

HBA_STATUS simSendScsiInquiry(HBA_HANDLE handle, HBA_WWN, HBA_UINT64 fcLUN, HBA_UINT8 evpd,
                              HBA_UINT32 pageCode, void*, HBA_UINT32 responseSize, void*,
                              HBA_UINT32 senseSize)
{
    // This writes a line of its own before resultOf adds the usual one. evpd is promoted to int,
    // so it prints as a number rather than a character.
    trace("HBA_SendScsiInquiry arguments " + hex(fcLUN) + " " + std::to_string(evpd) + " " +
          std::to_string(pageCode) + " " + std::to_string(responseSize) + " " +
          std::to_string(senseSize));
    return resultOf("HBA_SendScsiInquiry", handle);
}

HBA_STATUS simSendReportLUNs(HBA_HANDLE handle, HBA_WWN, void*, HBA_UINT32, void*, HBA_UINT32)
{
    return resultOf("HBA_SendReportLUNs", handle);
}

HBA_STATUS simSendReadCapacity(HBA_HANDLE handle, HBA_WWN, HBA_UINT64, void*, HBA_UINT32, void*,
                               HBA_UINT32)
{
    return resultOf("HBA_SendReadCapacity", handle);
}

// Gives a null pointer of the handler's type when the fixture has an "omit" line with exactly this
// name. This depends on the fixture having been reread just before.
template <typename Function>
Function unlessOmitted(const char* name, Function function)
{
    return state().omitted.count(name) != 0 ? nullptr : function;
}

}  // namespace

SIM_EXPORT HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS* entryPoints)
{
    // The fixture is reread here so that changes to it since loading take effect and the omit set
    // is current for unlessOmitted.
    readFixture();
    trace("HBA_RegisterLibrary");
    // Every slot of the caller's table is written, either with a handler or with null, and this
    // happens even when register-status is nonzero.
    HBA_ENTRYPOINTS& e = *entryPoints;
    e.GetVersionHandler = unlessOmitted("HBA_GetVersion", &simGetVersion);
    e.LoadLibraryHandler = unlessOmitted("HBA_LoadLibrary", &simLoadLibrary);
    e.FreeLibraryHandler = unlessOmitted("HBA_FreeLibrary", &simFreeLibrary);
    e.GetNumberOfAdaptersHandler = unlessOmitted("HBA_GetNumberOfAdapters", &simGetNumberOfAdapters);
    e.GetAdapterNameHandler = unlessOmitted("HBA_GetAdapterName", &simGetAdapterName);
    e.OpenAdapterHandler = unlessOmitted("HBA_OpenAdapter", &simOpenAdapter);
    e.CloseAdapterHandler = unlessOmitted("HBA_CloseAdapter", &simCloseAdapter);
    e.GetAdapterAttributesHandler = unlessOmitted("HBA_GetAdapterAttributes", &simGetAdapterAttributes);
    e.GetAdapterPortAttributesHandler =
        unlessOmitted("HBA_GetAdapterPortAttributes", &simGetAdapterPortAttributes);
    e.GetPortStatisticsHandler = unlessOmitted("HBA_GetPortStatistics", &simGetPortStatistics);
    e.GetDiscoveredPortAttributesHandler =
        unlessOmitted("HBA_GetDiscoveredPortAttributes", &simGetDiscoveredPortAttributes);
    e.GetPortAttributesByWWNHandler =
        unlessOmitted("HBA_GetPortAttributesByWWN", &simGetPortAttributesByWWN);
    e.SendCTPassThruHandler = unlessOmitted("HBA_SendCTPassThru", &simSendCTPassThru);
    e.RefreshInformationHandler = unlessOmitted("HBA_RefreshInformation", &simRefreshInformation);
    e.ResetStatisticsHandler = unlessOmitted("HBA_ResetStatistics", &simResetStatistics);
    e.GetFcpTargetMappingHandler = unlessOmitted("HBA_GetFcpTargetMapping", &simGetFcpTargetMapping);
    e.GetFcpPersistentBindingHandler =
        unlessOmitted("HBA_GetFcpPersistentBinding", &simGetFcpPersistentBinding);
    e.GetEventBufferHandler = unlessOmitted("HBA_GetEventBuffer", &simGetEventBuffer);
    e.SetRNIDMgmtInfoHandler = unlessOmitted("HBA_SetRNIDMgmtInfo", &simSetRNIDMgmtInfo);
    e.GetRNIDMgmtInfoHandler = unlessOmitted("HBA_GetRNIDMgmtInfo", &simGetRNIDMgmtInfo);
    e.SendRNIDHandler = unlessOmitted("HBA_SendRNID", &simSendRNID);
    e.ScsiInquiryHandler = unlessOmitted("HBA_SendScsiInquiry", &simSendScsiInquiry);
    e.ReportLUNsHandler = unlessOmitted("HBA_SendReportLUNs", &simSendReportLUNs);
    e.ReadCapacityHandler = unlessOmitted("HBA_SendReadCapacity", &simSendReadCapacity);
    return state().registerStatus;
}

SIM_EXPORT int KIVFC_LoadLibrary()
{
    // Reread for the same reason as in HBA_RegisterLibrary.
    readFixture();
    trace("KIVFC_LoadLibrary");
    return state().kivfcLoadStatus;
}

SIM_EXPORT int KIVFC_GetNumberOfAdapters()
{
    trace("KIVFC_GetNumberOfAdapters");
    // Shares adapter-count with HBA_GetNumberOfAdapters.
    return countOfAdapters();
}

SIM_EXPORT int KIVFC_GetAdapterName(HBA_UINT32 index, char* name)
{
    trace("KIVFC_GetAdapterName " + std::to_string(index));
    // An out-of-range index gives 1 here, where the HBA_ call gives
    // HBA_STATUS_ERROR_ILLEGAL_INDEX.
    return copyName(index, &SimAdapter::kivfcNameStatus, 1, name);
}

SIM_EXPORT HBA_HANDLE KIVFC_OpenAdapter(char* name)
{
    trace(std::string("KIVFC_OpenAdapter ") + name);
    return handleOf(name);
}

SIM_EXPORT int KIVFC_GetAdapterAttributes2(HBA_HANDLE handle, KIVFC_ADAPTERATTRIBUTES2* attributes)
{
    trace("KIVFC_GetAdapterAttributes2 " + hex(handle));
    return copyAdapterRecord(handle, &SimAdapter::attributes2Status, &SimAdapter::attributes2, attributes);
}

SIM_EXPORT void KIVFC_CloseAdapter(HBA_HANDLE handle)
{
    trace("KIVFC_CloseAdapter " + hex(handle));
}

SIM_EXPORT int KIVFC_FreeLibrary()
{
    trace("KIVFC_FreeLibrary");
    // Always succeeds and keeps the state, so a later KIVFC_LoadLibrary rereads the fixture
    // anyway.
    return 0;
}
