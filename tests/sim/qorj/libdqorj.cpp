// Stand-in for the vendor's management library libdqorj.so.
//
// It answers from the fixture at kFixturePath (JSON) and appends one line per
// call, "<entry point> <request as compact JSON>", to kTracePath; an update
// that returns adds "adapterUpdateFlash done <indexStr>".
//
// Fixture:
//   "responses": { "<entry point>": response }   answer every call with this
//   "adapters": [ {
//       "index": index string (17 characters: MAC form, else WWN form),
//       "hbaData", "pcieInfo", "firmware": objects of the getHbaByWwn answer,
//       "getHbaByWwn": response        answer for this adapter instead
//       "advData": response            getAdvAdapterData answer (default: the
//                                      firmware's biosVersion as flashed)
//       "global": object               its getGlobalInfo entry (default: made
//                                      from hbaData and ports)
//       "ports": [ { "kind": "fc" | "eth" | "fcoe" | "none",
//                    "portWwn", "portMac", "fcoeMac": identifiers,
//                    "response": getPortByWwn answer } ],
//       "flash": { "mode": "succeed" | "fail" | "null" | "sleep" | "block" (never returns)
//                          | "hold" | "helper",
//                  "code", "message" (fail), "ms" (sleep) } } ]
// "hold": the first held update on the machine creates kHoldingPath and waits
// inside the call until kReleasePath exists (a minute at most); any later one
// succeeds at once, so that an update that overlaps a held one shows in the trace.
// "helper": the update runs a program of its own through the shell, as a vendor
// library may, and fails (code 10) when it cannot learn how that program ended.
// A response given as the text "throw" makes the call throw. Updates that are
// to write refuse an image file that cannot be read.

#include "DqorjSimPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

namespace {

using sim::dqorj::kFixturePath;
using sim::dqorj::kHoldingPath;
using sim::dqorj::kReleasePath;
using sim::dqorj::kTraceDir;
using sim::dqorj::kTracePath;

std::mutex traceMutex;

std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

void trace(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(traceMutex);
    mkdir(kTraceDir, 0755);
    const int fd = open(kTracePath, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    const ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
}

void traceCall(const char* name, const Json::Value& request)
{
    trace(std::string(name) + " " + compact(request));
}

Json::Value loadFixture()
{
    std::ifstream in(kFixturePath);
    if (!in)
        return Json::Value();
    Json::CharReaderBuilder builder;
    Json::Value fixture;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &fixture, &errors) || !fixture.isObject())
        return Json::Value();
    return fixture;
}

Json::Value failure(int status, const std::string& message)
{
    Json::Value response(Json::objectValue);
    response["status"] = status;
    response["message"] = message;
    return response;
}

Json::Value success()
{
    Json::Value response(Json::objectValue);
    response["status"] = 0;
    return response;
}

// A configured answer, or a throw when the fixture asks for one.
Json::Value answer(const Json::Value& configured)
{
    if (configured.isString() && configured.asString() == "throw")
        throw std::runtime_error("simulated library failure");
    return configured;
}

bool configuredAnswer(const Json::Value& fixture, const char* name, Json::Value& response)
{
    const Json::Value& responses = fixture["responses"];
    if (!responses.isObject() || !responses.isMember(name))
        return false;
    response = answer(responses[name]);
    return true;
}

const Json::Value& adapters(const Json::Value& fixture)
{
    static const Json::Value none(Json::arrayValue);
    const Json::Value& list = fixture["adapters"];
    return list.isArray() ? list : none;
}

std::string text(const Json::Value& object, const char* name)
{
    if (!object.isObject())
        return std::string();
    const Json::Value& value = object[name];
    return value.isString() ? value.asString() : std::string();
}

bool same(const std::string& configured, const std::string& asked)
{
    return !configured.empty() && configured == asked;
}

// The identifier a request names by "mac" or "wwn"; both at once is refused.
bool requestedIdentifier(const Json::Value& request, std::string& identifier, bool& isMac,
                         Json::Value& refusal)
{
    const bool hasMac = request.isObject() && request.isMember("mac");
    const bool hasWwn = request.isObject() && request.isMember("wwn");
    if (hasMac == hasWwn) {
        refusal = failure(22, hasMac ? "Request names both a mac and a wwn"
                                     : "Request names no mac or wwn");
        return false;
    }
    isMac = hasMac;
    identifier = text(request, hasMac ? "mac" : "wwn");
    return true;
}

[[maybe_unused]] Json::Value globalEntry(const Json::Value& adapter)
{
    if (adapter.isMember("global"))
        return adapter["global"];
    const Json::Value& hbaData = adapter["hbaData"];
    Json::Value entry(Json::objectValue);
    entry["mac"] = text(hbaData, "hbaMAC");
    entry["wwn"] = text(hbaData, "wwn");
    const Json::Value& ports = adapter["ports"];
    entry["numOfPorts"] = ports.isArray() ? static_cast<int>(ports.size()) : 0;
    for (const char* list :
         {"portHasFc", "portHasEth", "portHasFcoe", "portWwn", "portMac", "fcoeMac"})
        entry[list] = Json::Value(Json::arrayValue);
    if (!ports.isArray())
        return entry;
    for (const Json::Value& port : ports) {
        const std::string kind = text(port, "kind");
        entry["portHasFc"].append(kind == "fc");
        entry["portHasEth"].append(kind == "eth");
        entry["portHasFcoe"].append(kind == "fcoe");
        entry["portWwn"].append(text(port, "portWwn"));
        entry["portMac"].append(text(port, "portMac"));
        entry["fcoeMac"].append(text(port, "fcoeMac"));
    }
    return entry;
}

void holdFirstUpdate()
{
    mkdir(kTraceDir, 0755);
    const int holding = open(kHoldingPath, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (holding < 0)
        return;
    close(holding);
    for (int waited = 0; waited < 6000 && access(kReleasePath, F_OK) != 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

Json::Value flash(const Json::Value& adapter, const std::string& image)
{
    const Json::Value& settings = adapter["flash"];
    const std::string mode = text(settings, "mode");
    if (mode == "fail") {
        Json::Value response(Json::objectValue);
        response["error"]["code"] = settings.get("code", 5).asInt();
        response["error"]["message"] = text(settings, "message");
        return response;
    }
    if (mode == "null")
        return Json::Value();
    if (access(image.c_str(), R_OK) != 0) {
        Json::Value response(Json::objectValue);
        response["error"]["code"] = 2;
        response["error"]["message"] = "Cannot open image file " + image;
        return response;
    }
    if (mode == "sleep")
        std::this_thread::sleep_for(std::chrono::milliseconds(settings.get("ms", 0).asInt()));
    if (mode == "hold")
        holdFirstUpdate();
    if (mode == "helper") {
        const int status = std::system("exit 3");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 3) {
            Json::Value response(Json::objectValue);
            response["error"]["code"] = 10;
            response["error"]["message"] = "the helper's exit status was lost";
            return response;
        }
    }
    while (mode == "block")
        std::this_thread::sleep_for(std::chrono::hours(1));
    return success();
}

// Answers from the fixture when it configures this entry point; else from the
// adapters it lists.
using Answer = Json::Value (*)(const Json::Value& fixture, const Json::Value& request);

Json::Value serve(const char* name, const Json::Value& request, Answer fromAdapters)
{
    traceCall(name, request);
    const Json::Value fixture = loadFixture();
    Json::Value response;
    if (configuredAnswer(fixture, name, response))
        return response;
    return fromAdapters(fixture, request);
}

[[maybe_unused]] Json::Value initAnswer(const Json::Value& fixture, const Json::Value&)
{
    return fixture.isNull() ? failure(3, "No simulated adapters configured") : success();
}

Json::Value indexStringsAnswer(const Json::Value& fixture, const Json::Value&)
{
    Json::Value response = success();
    response["indexStrings"] = Json::Value(Json::arrayValue);
    for (const Json::Value& adapter : adapters(fixture))
        response["indexStrings"].append(text(adapter, "index"));
    return response;
}

Json::Value hbaAnswer(const Json::Value& fixture, const Json::Value& request)
{
    std::string identifier;
    bool isMac = false;
    Json::Value response;
    if (!requestedIdentifier(request, identifier, isMac, response))
        return response;
    for (const Json::Value& adapter : adapters(fixture)) {
        if (!same(text(adapter, "index"), identifier))
            continue;
        if (adapter.isMember("getHbaByWwn"))
            return answer(adapter["getHbaByWwn"]);
        response = success();
        for (const char* part : {"hbaData", "pcieInfo", "firmware"})
            response[part] = adapter[part];
        return response;
    }
    return failure(2, "No adapter with index " + identifier);
}

[[maybe_unused]] Json::Value globalInfoAnswer(const Json::Value& fixture, const Json::Value&)
{
    Json::Value response = success();
    response["numOfAdapters"] = static_cast<int>(adapters(fixture).size());
    response["adapter"] = Json::Value(Json::arrayValue);
    for (const Json::Value& adapter : adapters(fixture))
        response["adapter"].append(globalEntry(adapter));
    return response;
}

[[maybe_unused]] Json::Value portAnswer(const Json::Value& fixture, const Json::Value& request)
{
    std::string identifier;
    bool isMac = false;
    Json::Value response;
    if (!requestedIdentifier(request, identifier, isMac, response))
        return response;
    for (const Json::Value& adapter : adapters(fixture)) {
        const Json::Value& ports = adapter["ports"];
        if (!ports.isArray())
            continue;
        for (const Json::Value& port : ports) {
            const bool found = isMac ? same(text(port, "portMac"), identifier) ||
                                           same(text(port, "fcoeMac"), identifier)
                                     : same(text(port, "portWwn"), identifier);
            if (found)
                return answer(port["response"]);
        }
    }
    return failure(2, "No port " + identifier);
}

Json::Value advancedDataAnswer(const Json::Value& fixture, const Json::Value& request)
{
    const std::string identifier = text(request, "indexStr");
    for (const Json::Value& adapter : adapters(fixture)) {
        const Json::Value& hbaData = adapter["hbaData"];
        if (!same(text(hbaData, "wwn"), identifier) && !same(text(hbaData, "hbaMAC"), identifier))
            continue;
        if (adapter.isMember("advData"))
            return answer(adapter["advData"]);
        Json::Value response = success();
        response["flashedBiosVersion"] = text(adapter["firmware"], "biosVersion");
        return response;
    }
    return failure(2, "No adapter " + identifier);
}

Json::Value updateAnswer(const Json::Value& fixture, const Json::Value& request)
{
    const std::string identifier = text(request, "indexStr");
    for (const Json::Value& adapter : adapters(fixture)) {
        if (same(text(adapter, "index"), identifier) || same(text(adapter["hbaData"], "wwn"), identifier))
            return flash(adapter, text(request, "file"));
    }
    return failure(2, "No adapter " + identifier);
}

}  // namespace

extern "C" {

#ifndef DQORJ_SIM_WITHOUT_INIT
Json::Value init_hba_lib(const Json::Value& request)
{
    return serve("init_hba_lib", request, initAnswer);
}
#endif

Json::Value getAllAdaptersIndexString(const Json::Value& request)
{
    return serve("getAllAdaptersIndexString", request, indexStringsAnswer);
}

Json::Value getHbaByWwn(const Json::Value& request)
{
    return serve("getHbaByWwn", request, hbaAnswer);
}

#ifndef DQORJ_SIM_WITHOUT_PORTS
Json::Value getGlobalInfo(const Json::Value& request)
{
    return serve("getGlobalInfo", request, globalInfoAnswer);
}

Json::Value getPortByWwn(const Json::Value& request)
{
    return serve("getPortByWwn", request, portAnswer);
}
#endif

Json::Value getAdvAdapterData(const Json::Value& request)
{
    return serve("getAdvAdapterData", request, advancedDataAnswer);
}

Json::Value adapterUpdateFlash(const Json::Value& request)
{
    const Json::Value response = serve("adapterUpdateFlash", request, updateAnswer);
    trace("adapterUpdateFlash done " + text(request, "indexStr"));
    return response;
}

int free_hba_lib()
{
    trace("free_hba_lib");
    return 0;
}

}  // extern "C"
