// Well-formed library responses with random members replaced by values of any
// type, removed or added, through every command: no abort, no sanitizer report.

#include "FakeQorjLibrary.h"
#include "JsonText.h"
#include "MekQorj.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The two identifiers the fake library answers for; kTexts repeats both, so the query's random id
// argument sometimes names a known adapter and sometimes does not.
constexpr char kWwnIndex[] = "10:00:00:10:9b:1c:2d:01";
constexpr char kMacIndex[] = "00:10:9b:3e:4f:02";

using mek::parseJson;

// Each round mutates a copy of these responses, so the constants stay as written; kHba answers for
// both identifiers, and kGlobal lists three ports, one carrying each of FC, Ethernet and FCoE.
const Json::Value kHba = parseJson(R"({"status": 0,
    "hbaData": {"alias": "qor-a", "serialNumber": "TS1", "modelDescription": "TQ", "cardMode": "FC",
                "hardwarePath": "0000:05:00.0", "oemInfo": "T", "hbaMAC": "00:10:9b:3e:4f:02",
                "wwn": "20:00:00:10:9b:1c:2d:01", "portCount": 2},
    "pcieInfo": {"vendorID": 7621, "deviceID": 32, "subSystemVendorID": 255, "gen": 2,
                 "initialNegotiatedNumOfPCILanes": 8, "currentNumOfPCILanes": 4},
    "firmware": {"status": "Active", "biosVersion": "3.2.1.0", "version": "5.1.4.2"}})");
const Json::Value kGlobal = parseJson(R"({"status": 0, "numOfAdapters": 1, "adapter": [
    {"mac": "00:10:9B:3E:4F:02", "wwn": "20:00:00:10:9b:1c:2d:01", "numOfPorts": 3,
     "portHasFc": [true, false, false], "portHasEth": [false, true, false],
     "portHasFcoe": [false, false, true], "portWwn": ["p0", "", ""], "portMac": ["", "m1", ""],
     "fcoeMac": ["", "", "m2"]}]})");
const Json::Value kPort = parseJson(R"({"status": 0, "alias": "p", "wwn": "w", "nodeWwn": "n",
    "localPortMAC": "m", "hardwarePath": "h"})");
const Json::Value kAdvanced = parseJson(R"({"status": 0, "flashedBiosVersion": "3.2.2.0"})");
const Json::Value kFlashed = parseJson(R"({"error": {"code": 0, "message": "done"}})");

// Member names that mutations add to objects; they repeat names the responses already use, so an
// added member can overwrite a real one instead of only sitting beside it.
const char* const kNames[] = {"status", "error", "code", "message", "hbaData", "wwn", "mac",
                              "hbaMAC", "adapter", "numOfPorts", "portHasFc", "portWwn"};
const char* const kTexts[] = {"", "1", "TS1", "qor-a", "0000:05:00.0", kWwnIndex, kMacIndex,
                              "%s%n%x", "00:10:9B:3E:4F:02", "20:00:00:10:9b:1c:2d:01"};

class Mutator {
public:
    explicit Mutator(unsigned seed) : random_(seed) {}

    // Uniform in 0 to bound − 1, so bound must be at least 1; for example, pick(4) gives 0, 1, 2
    // or 3.
    unsigned pick(std::size_t bound)
    {
        return std::uniform_int_distribution<unsigned>(0, static_cast<unsigned>(bound) - 1)(random_);
    }

    // Past depth 2 only cases 0 to 4 can come up, all scalars, so random values nest at most three
    // containers deep.
    Json::Value anyValue(int depth)
    {
        switch (pick(depth > 2 ? 5 : 7)) {
        case 0:
            return Json::Value();
        case 1:
            // An int from −1000000 to 999999.
            return Json::Value(static_cast<int>(pick(2000000)) - 1000000);
        case 2:
            return Json::Value(pick(2) == 0);
        case 3:
            return Json::Value(kTexts[pick(std::size(kTexts))]);
        case 4:
            // 2^40 does not fit an int, and 2.5 is not whole, so both reach the code as numbers it
            // cannot read as an int.
            return pick(2) == 0 ? Json::Value(Json::UInt64(1) << 40) : Json::Value(2.5);
        case 5: {
            Json::Value array(Json::arrayValue);
            // Zero to three elements, so empty arrays occur too.
            for (unsigned count = pick(4); count > 0; --count)
                array.append(anyValue(depth + 1));
            return array;
        }
        default: {
            Json::Value object(Json::objectValue);
            for (unsigned count = pick(4); count > 0; --count)
                object[kNames[pick(std::size(kNames))]] = anyValue(depth + 1);
            return object;
        }
        }
    }

    // The value with, on average, a few of its parts changed.
    Json::Value mutated(Json::Value value)
    {
        // One call in 20 swaps the whole response for a random value, which may not be an object
        // at all.
        if (pick(20) == 0)
            return anyValue(0);
        mutate(value, 0);
        return value;
    }

private:
    void mutate(Json::Value& value, int depth)
    {
        if (value.isObject()) {
            // getMemberNames returns a copy of the names, so removing or replacing members inside
            // the loop does not disturb the iteration.
            for (const std::string& name : value.getMemberNames()) {
                // Each member has a 1 in 16 chance of being replaced, 1 in 16 of being removed,
                // and otherwise is mutated in turn.
                const unsigned roll = pick(16);
                if (roll == 0)
                    value[name] = anyValue(depth + 1);
                else if (roll == 1)
                    value.removeMember(name);
                else
                    mutate(value[name], depth + 1);
            }
            // A 1 in 16 chance of adding one member, or overwriting it if the name is already
            // there.
            if (pick(16) == 0)
                value[kNames[pick(std::size(kNames))]] = anyValue(depth + 1);
        } else if (value.isArray()) {
            for (Json::ArrayIndex index = 0; index < value.size(); ++index) {
                if (pick(12) == 0)
                    value[index] = anyValue(depth + 1);
                else
                    mutate(value[index], depth + 1);
            }
            // A 1 in 12 chance of resizing to 0 through size + 1: for size 3, pick(5) gives 0 to
            // 4, where 0 empties the array and 4 appends one null element.
            if (pick(12) == 0)
                value.resize(pick(value.size() + 2));
        }
    }

    // Fixed-seed Mersenne Twister, so every run mutates the same way and a failing round can be
    // reproduced.
    std::mt19937 random_;
};

TEST(QorjResponseFuzz, MutatedResponsesNeverAbortACommand)
{
    FakeQorjLibrary library;
    Mutator mutator(20240601);
    // The update checks its image before it reaches the library.
    const sim::TemporaryFolder folder("qorj-fuzz-");
    const std::string image = folder.path() + "/qor_boot_fw";
    std::ofstream(image) << "QORBOOT image\n";
    // The update's lock in the test's own folder, never the machine's.
    const std::string lockPath = folder.path() + "/update.lock";
    // The library keeps only this pointer into lockPath, so it is put back at the end, before
    // lockPath is destroyed.
    qorj::qorj_update_lock_path = lockPath.c_str();
    // The list, query and update calls take the first 3, 4 and 5 words; words[3] is the random id
    // and words[4] the image.
    std::vector<std::string> words = {"mek", "adapter", "--query", "", image};

    // Output from all rounds is captured together and searched afterwards for the sections the
    // commands reached.
    testing::internal::CaptureStdout();
    for (int round = 0; round < 3000; ++round) {
        // adData starts each round as a valid list of both identifiers before it is mutated.
        Json::Value adData(Json::objectValue);
        adData["status"] = 0;
        adData["indexStrings"].append(kWwnIndex);
        adData["indexStrings"].append(kMacIndex);
        adData = mutator.mutated(adData);

        // Cleared so the map holds only this round's two responses and the recorded requests start
        // empty.
        library.hbaByIdentifier.clear();
        library.hbaByIdentifier[kWwnIndex] = mutator.mutated(kHba);
        library.hbaByIdentifier[kMacIndex] = mutator.mutated(kHba);
        library.hbaRequests.clear();
        const Json::Value global = mutator.mutated(kGlobal);
        const Json::Value port = mutator.mutated(kPort);
        const Json::Value advanced = mutator.mutated(kAdvanced);
        const Json::Value flashed = mutator.mutated(kFlashed);
        // The lambdas capture this round's locals by reference; every round assigns new lambdas
        // before any command runs.
        library.getGlobalInfo = [&global](const Json::Value&) { return global; };
        library.getPortByWwn = [&port](const Json::Value&) { return port; };
        library.getAdvAdapterData = [&advanced](const Json::Value&) { return advanced; };
        library.updateFlash = [&flashed](const Json::Value&) { return flashed; };

        words[3] = kTexts[mutator.pick(std::size(kTexts))];
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());

        // Listing must succeed whatever the responses hold.
        EXPECT_EQ(qorj::qorj_mek_adapter_list(adData, 3, argv.data()), 0);
        const int queried = qorj::qorj_mek_adapter_query(adData, 4, argv.data());
        // A query may fail, but only with kExitCommandFailed.
        EXPECT_TRUE(queried == 0 || queried == qorj::kExitCommandFailed);
        int code = 0;
        char msg[qorj::kMessageBufferSize];
        // The decoded code and message are not checked; the call only has to finish without an
        // abort or a sanitizer report.
        qorj::qorj_get_response_error(mutator.mutated(kHba), &code, msg);
        if (round % 10 == 0) {
            // Every tenth round, 300 updates in all, since each one writes the image and takes the
            // lock.
            const int status = qorj::qorj_mek_boot_update(adData, 5, argv.data());
            EXPECT_TRUE(status == 0 || status == qorj::kExitCommandFailed);
        }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Restores the default path before lockPath goes out of scope.
    qorj::qorj_update_lock_path = qorj::kUpdateLockPath;
    // The mutations leave enough intact to reach every section.
    for (const char* reached : {"AD#", "Adapter Information:\n", "\tPort 0:\n", "\tPort 2:\n",
                                "\t        flashed:   3.2.2.0\n", "Boot code updated successfully"})
        EXPECT_NE(out.find(reached), std::string::npos) << reached;
}

}  // namespace
