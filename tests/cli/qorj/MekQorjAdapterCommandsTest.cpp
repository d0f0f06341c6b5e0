// "adapter --list" and "adapter --query": fixtures in, exact text out.

#include "MekQorjE2e.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mek::kAdapterUsage;
using mek::parseJson;
using mek::threeAdapters;
using mek::ToolMachine;

// A rule of 72 dashes goes above and below the header and after the last row.
const std::string kRule = std::string(72, '-') + "\n";
const std::string kHeader = "AD#  NP  HW-path        Type   Model-Info       Serial-num   Name\n";
// Columns are fixed-width: the 14-character model here is followed by three spaces, and the name
// "qor-a" is padded with ten spaces.
const std::string kRow1 =
    " 1   2   0000:05:00.0   FC     TQ-8200 8Gb FC   TS1000001    qor-a          \n";
const std::string kRow2 =
    " 2   2   0000:06:00.0   CNA    TQ-9100 CNA      TS1000002    qor-b          \n";
// A 20-character model pushes the serial number and the name right.
const std::string kRow3 =
    " 3   4   0000:07:00.0   FC     TQ-8400 16Gb FC Dual  TS1000003    qor-c          \n";

// The PCIe lanes line shows the current count followed by the initial one.
const std::string kAdapter1 =
    "Adapter Information:\n"
    "\tmodel info:        TQ-8200 8Gb FC\n"
    "\tOEM info:          Tessolan\n"
    "\tnum ports:         2\n"
    "\thw path:           0000:05:00.0\n"
    "\tSerial Num:        TS1000001\n"
    "\tname:              qor-a\n"
    "PCI Information:\n"
    "\tvendor id:         0x1dc5\n"
    "\tdevice id:         0x0020\n"
    "\tssvid:             0x00ff\n"
    "\tPCIe Gen:          Gen2\n"
    "\tPCIe lanes:        4(Initial number of lanes = 8)\n";
// Adapter 1's ports have WWNs but no MAC, and both carry the adapter's node WWN.
const std::string kPort1Of1 =
    "\tPort 0:\n"
    "\t        name:      qor-a-p0\n"
    "\t        pwwn:      10:00:00:10:9b:1c:2d:11\n"
    "\t        nwwn:      20:00:00:10:9b:1c:2d:01\n"
    "\t        mac:       \n"
    "\t        hwpath:    0000:05:00.0\n";
const std::string kPort2Of1 =
    "\tPort 1:\n"
    "\t        name:      qor-a-p1\n"
    "\t        pwwn:      10:00:00:10:9b:1c:2d:12\n"
    "\t        nwwn:      20:00:00:10:9b:1c:2d:01\n"
    "\t        mac:       \n"
    "\t        hwpath:    0000:05:00.1\n";
// The current and flashed option ROM versions differ here, and the blank line ends the report.
const std::string kFlash1 =
    "Flash Information:\n"
    "\tstatus:            Active\n"
    "\toption ROM version:\n"
    "\t        current:   3.2.1.0\n"
    "\t        flashed:   3.2.2.0\n"
    "\tfw version:        5.1.4.2\n"
    "\n";

const std::string kAdapter2 =
    "Adapter Information:\n"
    "\tmodel info:        TQ-9100 CNA\n"
    "\tOEM info:          Tessolan\n"
    "\tnum ports:         2\n"
    "\thw path:           0000:06:00.0\n"
    "\tSerial Num:        TS1000002\n"
    "\tname:              qor-b\n"
    "PCI Information:\n"
    "\tvendor id:         0x1dc5\n"
    "\tdevice id:         0x0030\n"
    "\tssvid:             0x1dc5\n"
    "\tPCIe Gen:          Gen3\n"
    "\tPCIe lanes:        8(Initial number of lanes = 8)\n";
// Unlike adapter 1's port blocks, this one includes its own "Port Information:" header; port 0 has
// only a MAC and port 1 has WWNs and a MAC.
const std::string kPorts2 =
    "Port Information:\n"
    "\tPort 0:\n"
    "\t        name:      qor-b-p0\n"
    "\t        pwwn:      \n"
    "\t        nwwn:      \n"
    "\t        mac:       00:10:9b:3e:4f:10\n"
    "\t        hwpath:    0000:06:00.0\n"
    "\tPort 1:\n"
    "\t        name:      qor-b-p1\n"
    "\t        pwwn:      10:00:00:10:9b:3e:4f:21\n"
    "\t        nwwn:      20:00:00:10:9b:3e:4f:02\n"
    "\t        mac:       0e:fc:00:01:02:03\n"
    "\t        hwpath:    0000:06:00.1\n";
// The flash block is split so that each test can put its own flashed line between the two parts,
// either a version or N/A.
const std::string kFlash2Head =
    "Flash Information:\n"
    "\tstatus:            Active\n"
    "\toption ROM version:\n"
    "\t        current:   3.1.0.0\n";
const std::string kFlash2Tail =
    "\tfw version:        5.0.9.1\n"
    "\n";

const std::string kAdapter3 =
    "Adapter Information:\n"
    "\tmodel info:        TQ-8400 16Gb FC Dual\n"
    "\tOEM info:          OEM Partner\n"
    "\tnum ports:         4\n"
    "\thw path:           0000:07:00.0\n"
    "\tSerial Num:        TS1000003\n"
    "\tname:              qor-c\n"
    "PCI Information:\n"
    "\tvendor id:         0x1dc5\n"
    "\tdevice id:         0x0040\n"
    "\tssvid:             0x1dc5\n"
    "\tPCIe Gen:          Gen3\n"
    "\tPCIe lanes:        8(Initial number of lanes = 8)\n";
const std::string kFlash3 =
    "Flash Information:\n"
    "\tstatus:            Active\n"
    "\toption ROM version:\n"
    "\t        current:   3.2.1.0\n"
    "\t        flashed:   3.2.1.0\n"
    "\tfw version:        5.1.4.2\n"
    "\n";

// status defaults to 0, so success cases leave it out.
struct QueryCase {
    const char* name;
    const char* id;
    Json::Value fixture;
    std::string out;
    int status = 0;
};

// Each case gets its own ToolMachine built from its own fixture, and SCOPED_TRACE labels any
// failure with the case's name.
void expectQueries(const char* machineName, const std::vector<QueryCase>& cases)
{
    for (const QueryCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ToolMachine tool(machineName, testCase.fixture);
        const sim::RunResult result = tool.run({"adapter", "--query", testCase.id});
        EXPECT_EQ(result.out, testCase.out);
        EXPECT_EQ(result.status, testCase.status);
    }
}

TEST(MekAdapterList, PrintsOneRowPerAdapter)
{
    ToolMachine tool("mek-list", threeAdapters());
    const sim::RunResult result = tool.run({"adapter", "--list"});
    // The table is a rule, the header, a rule, one row per adapter in order, and a closing rule.
    EXPECT_EQ(result.out, kRule + kHeader + kRule + kRow1 + kRow2 + kRow3 + kRule);
    EXPECT_EQ(result.status, 0);
}

TEST(MekAdapterList, FailingAdapterGetsAnErrorLineAndTheNumberingGoesOn)
{
    Json::Value fixture = threeAdapters();
    // Adapter 2's lookup fails, so its row becomes the library message printed literally, and the
    // next row still carries number 3; the command still exits 0.
    fixture["adapters"][1]["getHbaByWwn"] =
        parseJson(R"({"status": 6, "message": "adapter %s offline"})");
    ToolMachine tool("mek-list-fail", fixture);
    const sim::RunResult result = tool.run({"adapter", "--list"});
    EXPECT_EQ(result.out,
              kRule + kHeader + kRule + kRow1 + "Error: adapter %s offline\n" + kRow3 + kRule);
    EXPECT_EQ(result.status, 0);
}

TEST(MekAdapterList, MalformedAdapterDataPrintsEmptyFieldsNotAnAbort)
{
    Json::Value fixture = threeAdapters();
    // Only adapter 1 is kept, and its data has the wrong types: the string port count shows as 0,
    // the numeric path and the null card mode show as blanks, and only the alias is printed.
    fixture["adapters"].resize(1);
    fixture["adapters"][0]["hbaData"] =
        parseJson(R"({"portCount": "2", "hardwarePath": 5, "cardMode": null, "alias": "x"})");
    ToolMachine tool("mek-list-odd", fixture);
    const sim::RunResult result = tool.run({"adapter", "--list"});
    EXPECT_EQ(result.out, kRule + kHeader + kRule +
                              " 1   0                                                       x     "
                              "         \n" +
                              kRule);
    EXPECT_EQ(result.status, 0);
}

TEST(MekAdapterCommands, WrongArgumentCountsPrintTheUsage)
{
    ToolMachine tool("mek-adapter-count", threeAdapters());
    // Each wrong count prints an error line naming the command, then the adapter usage, and exits
    // with 2; one machine serves all cases.
    const struct {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"adapter", "--list", "1"},
         "Error: Incorrect argument count for command \"--list\"\n" + kAdapterUsage, 2},
        {{"adapter", "--query"},
         "Error: Incorrect argument count for command \"--query\"\n" + kAdapterUsage, 2},
        {{"adapter", "--query", "1", "2"},
         "Error: Incorrect argument count for command \"--query\"\n" + kAdapterUsage, 2},
    };
    for (const auto& testCase : cases) {
        // Labels a failure with the argument list of the failing case.
        SCOPED_TRACE(testing::PrintToString(testCase.args));
        const sim::RunResult result = tool.run(testCase.args);
        EXPECT_EQ(result.out, testCase.out);
        EXPECT_EQ(result.status, testCase.status);
    }
}

TEST(MekAdapterQuery, ReportsEachAdapterByAnyOfItsIds)
{
    // Adapter 1's port blocks need the header added in front, which kPorts2 already carries for
    // adapter 2.
    const std::string report1 = kAdapter1 + "Port Information:\n" + kPort1Of1 + kPort2Of1 + kFlash1;
    // Adapter 2 has no WWN: its entry is found by its MAC, case ignored, and
    // its flashed version is asked for by its MAC.
    const std::string report2 = kAdapter2 + kPorts2 + kFlash2Head +
                                "\t        flashed:   3.1.0.0\n" + kFlash2Tail;
    // Adapter 3 has no entry ports, and adapter 1's empty MAC must not pass
    // for adapter 3's empty one.
    const std::string report3 = kAdapter3 + "Port Information:\n" + kFlash3;
    // Index 1 and hardware path 0000:05:00.0 name the same adapter and must give the same report.
    expectQueries("mek-query", {
                                   {"by index", "1", threeAdapters(), report1},
                                   {"by serial number", "TS1000002", threeAdapters(), report2},
                                   {"by name", "qor-c", threeAdapters(), report3},
                                   {"by hardware path", "0000:05:00.0", threeAdapters(), report1},
                               });
}

TEST(MekAdapterQuery, IncorrectIdsAreReported)
{
    Json::Value fixture = threeAdapters();
    // Used only by the unknown-name case: adapter 1's lookup fails while the name is searched for,
    // so its message is printed before the id error.
    fixture["adapters"][0]["getHbaByWwn"] = parseJson(R"({"status": 6, "message": "offline"})");
    expectQueries("mek-query-id", {
                                      {"out of range", "4", threeAdapters(),
                                       "Error: adapter id \"4\" in command is incorrect\n", 2},
                                      {"unknown name", "qor-z", fixture,
                                       "Error: offline\n"
                                       "Error: adapter id \"qor-z\" in command is incorrect\n",
                                       2},
                                  });
}

TEST(MekAdapterQuery, PortAndFlashFailuresStillPrintTheRest)
{
    Json::Value globalFails = threeAdapters();
    // This failure uses an "error" object with a code and a message instead of a status; the ports
    // section shows only that message, and the flash section still follows.
    globalFails["responses"]["getGlobalInfo"] =
        parseJson(R"({"error": {"code": 8, "message": "no global info"}})");

    Json::Value secondPortFails = threeAdapters();
    // The first port prints in full, then the second port's failure appears as an error line in
    // place of its block.
    secondPortFails["adapters"][0]["ports"][1]["response"] =
        parseJson(R"({"status": 9, "message": "port busy"})");

    // Ports 0 and 1 of kind FC and Ethernet, port 2 of no kind, port 3 FCoE.
    Json::Value portOfNoKind = threeAdapters();
    // Port 2 has no kind and ends the list, so port 3 is not shown even though it has an answer;
    // the ports that are shown print only their alias, with the other fields empty.
    portOfNoKind["adapters"][0]["ports"] = parseJson(R"([
        {"kind": "fc", "portWwn": "p0", "response": {"alias": "fc0"}},
        {"kind": "eth", "portMac": "m1", "response": {"alias": "eth1"}},
        {"kind": "none"},
        {"kind": "fcoe", "fcoeMac": "m3", "response": {"alias": "fcoe3"}}
    ])");
    const std::string port = "\t        pwwn:      \n"
                             "\t        nwwn:      \n"
                             "\t        mac:       \n"
                             "\t        hwpath:    \n";

    Json::Value flashedFails = threeAdapters();
    // When adapter 2's advanced data fails, the flashed line reads N/A and the rest of the flash
    // section is printed as usual.
    flashedFails["adapters"][1]["advData"] = parseJson(R"({"status": 3, "message": "hidden"})");

    expectQueries(
        "mek-query-fail",
        {
            {"getGlobalInfo fails", "1", globalFails,
             kAdapter1 + "Port Information:\nError: no global info\n" + kFlash1},
            {"second port fails", "1", secondPortFails,
             kAdapter1 + "Port Information:\n" + kPort1Of1 + "Error: port busy\n" + kFlash1},
            {"port of no kind ends the list", "1", portOfNoKind,
             kAdapter1 + "Port Information:\n" + "\tPort 0:\n\t        name:      fc0\n" + port +
                 "\tPort 1:\n\t        name:      eth1\n" + port + kFlash1},
            {"flashed version fails", "2", flashedFails,
             kAdapter2 + kPorts2 + kFlash2Head + "\t        flashed:   N/A\n" + kFlash2Tail},
        });
}

TEST(MekAdapterQuery, EntryCountsBeyondTheReturnedArraysAreNotTrusted)
{
    // The library claims more adapters and ports than it returns.
    Json::Value overclaimed = threeAdapters();
    // The counts claim a million adapters and INT_MAX ports, but the arrays hold one adapter and
    // one port WWN, so only Port 0 is printed.
    overclaimed["responses"]["getGlobalInfo"] = parseJson(R"({
        "numOfAdapters": 1000000,
        "adapter": [{"wwn": "20:00:00:10:9B:1C:2D:01", "numOfPorts": 2147483647,
                     "portHasFc": [true], "portWwn": ["10:00:00:10:9b:1c:2d:11"]}]
    })");
    // Entries of the wrong types read as empty.
    Json::Value malformed = threeAdapters();
    // Neither the string entry nor the entry with a numeric wwn matches adapter 1, so no ports are
    // printed.
    malformed["responses"]["getGlobalInfo"] = parseJson(R"({
        "numOfAdapters": 2, "adapter": ["text", {"wwn": 7, "mac": ["x"]}]
    })");
    Json::Value notAnArray = threeAdapters();
    // An "adapter" member that is an object rather than an array yields no ports.
    notAnArray["responses"]["getGlobalInfo"] =
        parseJson(R"({"numOfAdapters": 3, "adapter": {"wwn": "20:00:00:10:9b:1c:2d:01"}})");

    expectQueries("mek-query-counts",
                  {
                      {"overclaimed", "1", overclaimed,
                       kAdapter1 + "Port Information:\n" + kPort1Of1 + kFlash1},
                      {"malformed entries", "1", malformed,
                       kAdapter1 + "Port Information:\n" + kFlash1},
                      {"entries not an array", "1", notAnArray,
                       kAdapter1 + "Port Information:\n" + kFlash1},
                  });
}

TEST(MekAdapterQuery, MalformedAdapterDataPrintsEmptyFieldsNotAnAbort)
{
    Json::Value fixture = threeAdapters();
    // A PCIe section that is not an object prints zeros and Gen0, and firmware fields of the wrong
    // types print as empty values.
    fixture["adapters"][2]["pcieInfo"] = parseJson(R"(["not", "an", "object"])");
    fixture["adapters"][2]["firmware"] = parseJson(R"({"status": 1, "biosVersion": 3.2})");
    // The adapter section up to the PCI header is the same as in the normal report.
    const std::string out =
        kAdapter3.substr(0, kAdapter3.find("PCI Information:\n")) +
        "PCI Information:\n"
        "\tvendor id:         0x0000\n"
        "\tdevice id:         0x0000\n"
        "\tssvid:             0x0000\n"
        "\tPCIe Gen:          Gen0\n"
        "\tPCIe lanes:        0(Initial number of lanes = 0)\n"
        "Port Information:\n"
        "Flash Information:\n"
        "\tstatus:            \n"
        "\toption ROM version:\n"
        "\t        current:   \n"
        "\t        flashed:   \n"
        "\tfw version:        \n"
        "\n";
    expectQueries("mek-query-odd", {{"malformed", "3", fixture, out}});
}

}  // namespace
