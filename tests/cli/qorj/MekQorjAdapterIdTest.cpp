// Resolving the adapter id of a command line: index, serial number, name or
// hardware path.

#include "FakeQorjLibrary.h"
#include "MekQorj.h"
#include "MekQorjJson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kWwnIndex[] = "10:00:00:10:9b:1c:2d:01";
constexpr char kMacIndex[] = "00:10:9b:3e:4f:02";

// Two adapters: one in WWN form with no name, one in MAC form named "7".
class AdapterIdTest : public ::testing::Test {
protected:
    AdapterIdTest()
    {
        adData["indexStrings"].append(kWwnIndex);
        adData["indexStrings"].append(kMacIndex);
        library.hbaByIdentifier[kWwnIndex] =
            hbaResponse("20:00:00:10:9b:1c:2d:01", "TS1", "", "0000:05:00.0");
        library.hbaByIdentifier[kMacIndex] =
            hbaResponse("20:00:00:10:9b:3e:4f:02", "TS2", "7", "0000:06:00.0");
    }

    // The adapter number (1 or 2) that id names, or 0 when it names none.
    int resolve(const std::string& id)
    {
        const Json::Value result = qorj::qorj_get_adapter_id(adData, id.c_str());
        if (qorj::intOf(result, "status") != 0)
            return 0;
        const std::string wwn = qorj::stringOf(qorj::memberOf(result, "hbaData"), "wwn");
        return wwn == "20:00:00:10:9b:1c:2d:01" ? 1 : wwn == "20:00:00:10:9b:3e:4f:02" ? 2 : -1;
    }

    Json::Value adData;
    FakeQorjLibrary library;
};

struct IdCase {
    const char* id;
    int adapter;
};

const IdCase kIdCases[] = {
    {"1", 1},
    {"2", 2},
    {"02", 2},
    // Only an id of digits alone is an index; any other is matched by value.
    {"2abc", 0},
    {"2 ", 0},
    {"0", 0},
    {"3", 0},
    // Numbers that wrap round to 1 or 2 in 32 or 64 bits name no adapter.
    {"4294967298", 0},
    {"18446744073709551617", 0},
    {"99999999999999999999999999", 0},
    {"TS1", 1},
    {"TS2", 2},
    {"ts2", 0},
    {"0000:06:00.0", 2},
    {"0000:05:00.0", 1},
    {"1:0", 0},
    {"-1", 0},
    // An adapter named "7" cannot be named by its name: a leading digit means an index.
    {"7", 0},
    // Adapter 1 has no name, but an empty id still names no adapter.
    {"", 0},
};

TEST_F(AdapterIdTest, ResolvesIndexBeforeSerialNameAndPath)
{
    for (const IdCase& testCase : kIdCases) {
        SCOPED_TRACE(std::string("id \"") + testCase.id + "\"");
        EXPECT_EQ(resolve(testCase.id), testCase.adapter);
    }
}

TEST_F(AdapterIdTest, AsksByMacForMacFormIndexStringsAndByWwnOtherwise)
{
    EXPECT_EQ(resolve("TS2"), 2);
    ASSERT_EQ(library.hbaRequests.size(), 2u);
    EXPECT_EQ(library.hbaRequests[0].getMemberNames(), std::vector<std::string>{"wwn"});
    EXPECT_EQ(library.hbaRequests[0]["wwn"].asString(), kWwnIndex);
    EXPECT_EQ(library.hbaRequests[1].getMemberNames(), std::vector<std::string>{"mac"});
    EXPECT_EQ(library.hbaRequests[1]["mac"].asString(), kMacIndex);
}

TEST_F(AdapterIdTest, MatchingByValueReportsFailingAdaptersAndGoesOn)
{
    Json::Value failure(Json::objectValue);
    failure["error"]["code"] = 6;
    failure["error"]["message"] = "adapter 1 offline";
    library.hbaByIdentifier[kWwnIndex] = failure;

    testing::internal::CaptureStdout();
    EXPECT_EQ(resolve("TS2"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: adapter 1 offline\n");

    // By index a failing call is only an incorrect id, with nothing printed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(resolve("1"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(AdapterIdTest, MalformedAnswersReadAsNoMatchNotAnAbort)
{
    Json::Value odd(Json::objectValue);
    odd["status"] = 0;
    odd["hbaData"]["serialNumber"] = 17;
    odd["hbaData"]["alias"] = Json::Value(Json::arrayValue);
    library.hbaByIdentifier[kWwnIndex] = odd;
    library.hbaByIdentifier[kMacIndex] = Json::Value("not an object");

    testing::internal::CaptureStdout();
    EXPECT_EQ(resolve("TS2"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Qorj API invocation failed\n");
}

}  // namespace
