// Decoding library responses into a code and a message.

#include "JsonText.h"
#include "MekQorj.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

namespace {

using mek::parseJson;

// One response's JSON text, with the code and message the decoder must produce from it.
struct DecodeCase {
    const char* response;
    int code;
    const char* message;
};

// The message for a response that is not an object, or whose status or error has the wrong type;
// its code is −1.
const char kFailed[] = "Qorj API invocation failed";
// What msg holds before the call; success by "status" leaves it as it was.
const char kEarlier[] = "earlier";

// An "error" member, even empty or null, takes over from "status"; a status must be a whole number
// that fits an int (4.0 passes, 2.5 and 4294967296 do not); a message that is not text becomes "".
const DecodeCase kDecodeCases[] = {
    {"null", -1, kFailed},
    {"[]", -1, kFailed},
    {"\"text\"", -1, kFailed},
    {"7", -1, kFailed},
    {"{}", 0, kEarlier},
    {R"({"status": 0, "message": "ignored"})", 0, kEarlier},
    {R"({"status": null})", 0, kEarlier},
    {R"({"status": 3, "message": "busy"})", 3, "busy"},
    {R"({"status": 3})", 3, ""},
    {R"({"status": -7, "message": 5})", -7, ""},
    {R"({"status": 4.0, "message": "whole"})", 4, "whole"},
    // A status of any other type is a malformed response, never an abort.
    {R"({"status": "3", "message": "text status"})", -1, kFailed},
    {R"({"status": true})", -1, kFailed},
    {R"({"status": 2.5})", -1, kFailed},
    {R"({"status": 4294967296})", -1, kFailed},
    {R"({"status": {"code": 1}})", -1, kFailed},
    {R"({"error": {"code": 0, "message": "fine"}})", 0, "fine"},
    {R"({"error": {"code": 9, "message": "bad image"}})", 9, "bad image"},
    {R"({"error": {"code": 9}, "status": 0})", 9, ""},
    {R"({"error": {}, "status": 4, "message": "shadowed"})", 0, ""},
    {R"({"error": null, "status": 5})", 0, ""},
    {R"({"error": "boom"})", -1, kFailed},
    {R"({"error": [1, 2]})", -1, kFailed},
    {R"({"error": {"code": "9", "message": "text code"}})", -1, kFailed},
    {R"({"error": {"code": 9, "message": ["not", "text"]}})", 9, ""},
};

TEST(QorjResponseDecoder, GivesCodeAndMessageForEachResponseShape)
{
    for (const DecodeCase& testCase : kDecodeCases) {
        SCOPED_TRACE(testCase.response);
        // Sentinel values show what the decoder leaves untouched, such as msg after a status of 0.
        int code = 12345;
        char msg[qorj::kMessageBufferSize] = "earlier";
        qorj::qorj_get_response_error(parseJson(testCase.response), &code, msg);
        EXPECT_EQ(code, testCase.code);
        EXPECT_STREQ(msg, testCase.message);
    }
}

TEST(QorjResponseDecoder, CutsLongMessagesToTheBuffer)
{
    Json::Value response(Json::objectValue);
    response["status"] = 3;
    // 300 characters are passed in; 255 come out, the 200 'a' followed by the first 55 'b'.
    response["message"] = std::string(200, 'a') + std::string(100, 'b');
    int code = 0;
    char msg[qorj::kMessageBufferSize];
    // Filled with 'x' so that a missing terminator would show in the comparison.
    memset(msg, 'x', sizeof msg);
    qorj::qorj_get_response_error(response, &code, msg);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(std::string(msg), std::string(200, 'a') + std::string(55, 'b'));
}

TEST(QorjProductBuild, WaitsTwelveHundredOneSecondTicks)
{
    // 1200 ticks of 1000000 microseconds each: a wait of twenty minutes in all.
    EXPECT_EQ(qorj::qorj_tick_limit, 1200);
    EXPECT_EQ(qorj::qorj_tick_microseconds, 1000000L);
}

}  // namespace
