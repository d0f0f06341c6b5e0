/*
 * Binds the tool's library entry points to fakes that forward through a file-level pointer to the
 * live FakeQorjLibrary; the constructor sets that pointer and the destructor clears it.
 * getHbaByWwn records each request and answers from the map by identifier, while the other fakes
 * call the test's functions, and all except updateFlash give a null value when no function is set.
 * The destructor first waits for abandoned workers, so that a worker returning late still finds
 * the pointer and its fake bound.
 */
#include "FakeQorjLibrary.h"

#include "MekQorj.h"
#include "MekQorjRoutines.h"

#include <chrono>
#include <thread>

namespace {

// Set by the constructor and cleared by the destructor; a second live instance would replace it.
FakeQorjLibrary* current = nullptr;

Json::Value fakeGetHbaByWwn(const Json::Value& request)
{
    current->hbaRequests.push_back(request);
    // A "mac" member takes precedence even when a "wwn" is also present; an identifier not in the
    // map gets status 2.
    const char* kind = request.isMember("mac") ? "mac" : "wwn";
    const auto found = current->hbaByIdentifier.find(request[kind].asString());
    if (found != current->hbaByIdentifier.end())
        return found->second;
    Json::Value failure(Json::objectValue);
    failure["status"] = 2;
    failure["message"] = "no such adapter";
    return failure;
}

Json::Value fakeAdapterUpdateFlash(const Json::Value& request)
{
    return current->updateFlash(request);
}

Json::Value answerIfSet(const std::function<Json::Value(const Json::Value&)>& answer,
                        const Json::Value& request)
{
    return answer ? answer(request) : Json::Value();
}

Json::Value fakeGetGlobalInfo(const Json::Value& request)
{
    return answerIfSet(current->getGlobalInfo, request);
}

Json::Value fakeGetPortByWwn(const Json::Value& request)
{
    return answerIfSet(current->getPortByWwn, request);
}

Json::Value fakeGetAdvAdapterData(const Json::Value& request)
{
    return answerIfSet(current->getAdvAdapterData, request);
}

}  // namespace

FakeQorjLibrary::FakeQorjLibrary()
{
    current = this;
    qorj::libGetHbaByWwn = fakeGetHbaByWwn;
    qorj::libAdapterUpdateFlash = fakeAdapterUpdateFlash;
    qorj::libGetGlobalInfo = fakeGetGlobalInfo;
    qorj::libGetPortByWwn = fakeGetPortByWwn;
    qorj::libGetAdvAdapterData = fakeGetAdvAdapterData;
}

FakeQorjLibrary::~FakeQorjLibrary()
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 5 ms for up to 10 s; after that the fallbacks are restored even if a worker is
    // still running.
    while (qorj::qorj_abandoned_workers_running() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    qorj::libGetHbaByWwn = qorj::default_JsonReqFP;
    qorj::libAdapterUpdateFlash = qorj::default_JsonReqFP;
    qorj::libGetGlobalInfo = qorj::default_JsonReqFP;
    qorj::libGetPortByWwn = qorj::default_JsonReqFP;
    qorj::libGetAdvAdapterData = qorj::default_JsonReqFP;
    current = nullptr;
}

Json::Value hbaResponse(const std::string& wwn, const std::string& serialNumber,
                        const std::string& alias, const std::string& hardwarePath)
{
    Json::Value response(Json::objectValue);
    response["status"] = 0;
    Json::Value& hbaData = response["hbaData"];
    hbaData["wwn"] = wwn;
    hbaData["serialNumber"] = serialNumber;
    hbaData["alias"] = alias;
    hbaData["hardwarePath"] = hardwarePath;
    return response;
}
