/*
 * Implements the adapter class's "--list" and "--query" commands as console reports built from
 * library responses. "--list" looks up each index string in adData and prints one table row per
 * adapter. "--query" resolves one adapter id, prints its adapter and PCI fields, then its ports,
 * then its flash versions. The port section makes its own getGlobalInfo call, matches this
 * adapter's entry by MAC or WWN, and asks getPortByWwn once per port.
 */
#include "MekQorj.h"

#include "MekQorjJson.h"
#include "MekQorjRoutines.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace qorj {

namespace {

void printRule()
{
    for (int column = 0; column < 72; ++column)
        printf("-");
    printf("\n");
}

// adapter is the 1-based number shown under AD#; the field widths line up with the heading that
// qorj_mek_adapter_list prints.
void printListRow(Json::ArrayIndex adapter, const Json::Value& hbaData)
{
    printf("%2u   %1d   %-13s  %-6s %-15s  %-11s  %-15s\n", adapter, intOf(hbaData, "portCount"),
           stringOf(hbaData, "hardwarePath").c_str(), stringOf(hbaData, "cardMode").c_str(),
           stringOf(hbaData, "modelDescription").c_str(),
           stringOf(hbaData, "serialNumber").c_str(), stringOf(hbaData, "alias").c_str());
}

void printLine(const char* label, const std::string& value)
{
    printf("%-20s%s\n", label, value.c_str());
}

void printAdapterAndPciSections(const Json::Value& adapter)
{
    const Json::Value& hbaData = memberOf(adapter, "hbaData");
    const Json::Value& pcieInfo = memberOf(adapter, "pcieInfo");
    printf("Adapter Information:\n");
    printLine("\tmodel info:", stringOf(hbaData, "modelDescription"));
    printLine("\tOEM info:", stringOf(hbaData, "oemInfo"));
    printf("%-20s%d\n", "\tnum ports:", intOf(hbaData, "portCount"));
    printLine("\thw path:", stringOf(hbaData, "hardwarePath"));
    printLine("\tSerial Num:", stringOf(hbaData, "serialNumber"));
    printLine("\tname:", stringOf(hbaData, "alias"));
    printf("PCI Information:\n");
    // Each id is printed as 0x and at least four hex digits, so 0x1a2 shows as "0x01a2".
    printf("%-20s%s%04x\n", "\tvendor id:", "0x", intOf(pcieInfo, "vendorID"));
    printf("%-20s%s%04x\n", "\tdevice id:", "0x", intOf(pcieInfo, "deviceID"));
    printf("%-20s%s%04x\n", "\tssvid:", "0x", intOf(pcieInfo, "subSystemVendorID"));
    printf("%-20s%s%d\n", "\tPCIe Gen:", "Gen", intOf(pcieInfo, "gen"));
    // Prints the current lane count, then the initial one in parentheses, for example "8(Initial
    // number of lanes = 16)".
    printf("%-20s%d%s%d%s\n", "\tPCIe lanes:", intOf(pcieInfo, "currentNumOfPCILanes"),
           "(Initial number of lanes = ", intOf(pcieInfo, "initialNegotiatedNumOfPCILanes"),
           ")");
}

// Empty identifiers name nothing, so they never match each other.
bool sameIdentifier(const std::string& left, const std::string& right)
{
    // The comparison ignores letter case, so "AA:BB" matches "aa:bb".
    return !left.empty() && !right.empty() && strcasecmp(left.c_str(), right.c_str()) == 0;
}

// The getGlobalInfo entry of the adapter, or null. Only entries the library
// actually returned are looked at, whatever count it claims.
const Json::Value& findGlobalEntry(const Json::Value& globalInfo, const Json::Value& hbaData)
{
    const Json::Value& entries = memberOf(globalInfo, "adapter");
    // A negative claimed count becomes 0 and nothing is matched; a claim of 4 with only 2 entries
    // looks at 2.
    const int claimed = std::max(intOf(globalInfo, "numOfAdapters"), 0);
    const Json::ArrayIndex count =
        std::min(static_cast<Json::ArrayIndex>(claimed), arraySize(entries));
    const std::string hbaMac = stringOf(hbaData, "hbaMAC");
    const std::string wwn = stringOf(hbaData, "wwn");
    for (Json::ArrayIndex index = 0; index < count; ++index) {
        const Json::Value& entry = elementOf(entries, index);
        // Either identifier is enough: a converged adapter can match by MAC alone, a Fibre Channel
        // one by WWN alone.
        if (sameIdentifier(stringOf(entry, "mac"), hbaMac) ||
            sameIdentifier(stringOf(entry, "wwn"), wwn))
            return entry;
    }
    return Json::Value::nullSingleton();
}

// The getPortByWwn request of port j, or null when the port is of no known kind.
Json::Value portRequest(const Json::Value& entry, Json::ArrayIndex port)
{
    // Port kinds are tried in the order FC, Ethernet, FCoE, so a port flagged both FC and Ethernet
    // is asked for by its WWN.
    Json::Value request(Json::objectValue);
    if (boolAt(memberOf(entry, "portHasFc"), port))
        request["wwn"] = stringAt(memberOf(entry, "portWwn"), port);
    else if (boolAt(memberOf(entry, "portHasEth"), port))
        request["mac"] = stringAt(memberOf(entry, "portMac"), port);
    else if (boolAt(memberOf(entry, "portHasFcoe"), port))
        request["mac"] = stringAt(memberOf(entry, "fcoeMac"), port);
    else
        return Json::Value();
    return request;
}

void printPortSection(const Json::Value& hbaData)
{
    printf("Port Information:\n");
    // getGlobalInfo takes no request data; on failure its error is printed and no port lines
    // follow the heading.
    const Json::Value globalInfo = callEntryPoint(libGetGlobalInfo, Json::Value());
    if (printResponseError(globalInfo) != 0)
        return;
    const Json::Value& entry = findGlobalEntry(globalInfo, hbaData);
    // A negative port count prints no ports.
    const int ports = std::max(intOf(entry, "numOfPorts"), 0);
    for (int port = 0; port < ports; ++port) {
        const Json::Value request = portRequest(entry, static_cast<Json::ArrayIndex>(port));
        // The first port of unknown kind, or the first failed port lookup, ends the section, so no
        // later ports are printed.
        if (request.isNull())
            return;
        const Json::Value response = callEntryPoint(libGetPortByWwn, request);
        if (printResponseError(response) != 0)
            return;
        // Ports are numbered from 0 here, unlike adapters in the list.
        printf("\tPort %d:\n", port);
        printLine("\t        name:", stringOf(response, "alias"));
        printLine("\t        pwwn:", stringOf(response, "wwn"));
        printLine("\t        nwwn:", stringOf(response, "nodeWwn"));
        printLine("\t        mac:", stringOf(response, "localPortMAC"));
        printLine("\t        hwpath:", stringOf(response, "hardwarePath"));
    }
}

void printFlashSection(const Json::Value& adapter)
{
    const Json::Value& hbaData = memberOf(adapter, "hbaData");
    const Json::Value& firmware = memberOf(adapter, "firmware");
    printf("Flash Information:\n");
    printLine("\tstatus:", stringOf(firmware, "status"));
    printf("\toption ROM version:\n");
    printLine("\t        current:", stringOf(firmware, "biosVersion"));

    printf("%-20s", "\t        flashed:");
    Json::Value request(Json::objectValue);
    // The advanced data is asked for by WWN, or by MAC when the adapter has none.
    request["indexStr"] = adapterIdentifier(hbaData);
    const Json::Value advanced = callEntryPoint(libGetAdvAdapterData, request);
    int code = 0;
    char msg[kMessageBufferSize] = "";
    qorj_get_response_error(advanced, &code, msg);
    // qorj_get_response_error prints nothing itself, so a failure shows only "N/A" and the query
    // still returns 0.
    if (code != 0)
        printf("N/A\n");
    else
        printf("%s\n", stringOf(advanced, "flashedBiosVersion").c_str());

    printLine("\tfw version:", stringOf(firmware, "version"));
    printf("\n");
}

}  // namespace

int qorj_mek_adapter_list(Json::Value& adData, int argc, char**)
{
    // "--list" accepts no word after the command; any other count prints the usage and exits with
    // status 2.
    if (argc != 3) {
        printf("Error: Incorrect argument count for command \"--list\"\n");
        qorj_adapter_usage(0);
        return kExitCommandFailed;
    }
    printRule();
    printf("AD#  NP  HW-path        Type   Model-Info       Serial-num   Name\n");
    printRule();
    const Json::Value& indexStrings = memberOf(adData, "indexStrings");
    const Json::ArrayIndex count = arraySize(indexStrings);
    // Index strings are held from 0 but shown from 1, so adapter N reads element N - 1. A failed
    // lookup prints its error and leaves out that row.
    for (Json::ArrayIndex adapter = 1; adapter <= count; ++adapter) {
        const Json::Value response = hbaByIndexString(stringAt(indexStrings, adapter - 1));
        if (printResponseError(response) != 0)
            continue;
        printListRow(adapter, memberOf(response, "hbaData"));
    }
    printRule();
    // Returns 0 even when every lookup failed and the table is empty.
    return 0;
}

int qorj_mek_adapter_query(Json::Value& adData, int argc, char** argv)
{
    if (argc != 4) {
        printf("Error: Incorrect argument count for command \"--query\"\n");
        qorj_adapter_usage(0);
        return kExitCommandFailed;
    }
    // The id is the only word after "--query".
    const char* adapterId = argv[3];
    const Json::Value adapter = qorj_get_adapter_id(adData, adapterId);
    // A non-zero status means the id named no adapter; nothing about the adapter is printed.
    if (intOf(adapter, "status") != 0) {
        printf("Error: adapter id \"%s\" in command is incorrect\n", adapterId);
        return kExitCommandFailed;
    }
    // The sections always print in this order: adapter and PCI, then ports, then flash.
    printAdapterAndPciSections(adapter);
    printPortSection(memberOf(adapter, "hbaData"));
    printFlashSection(adapter);
    return 0;
}

}  // namespace qorj
