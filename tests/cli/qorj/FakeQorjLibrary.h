#ifndef TESTS_QORJ_FAKE_QORJ_LIBRARY_H
#define TESTS_QORJ_FAKE_QORJ_LIBRARY_H

// In-process stand-ins for the bound entry points of libdqorj.so, for tests
// that call the tool's routines directly. One FakeQorjLibrary at a time; it
// binds on construction and restores the fallbacks when it goes, after any
// worker still inside a fake has returned.

#include <json/value.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class FakeQorjLibrary {
public:
    FakeQorjLibrary();
    ~FakeQorjLibrary();
    FakeQorjLibrary(const FakeQorjLibrary&) = delete;
    FakeQorjLibrary& operator=(const FakeQorjLibrary&) = delete;

    // getHbaByWwn answers by the request's "mac" or "wwn"; others get status 2.
    std::map<std::string, Json::Value> hbaByIdentifier;
    // getHbaByWwn requests, in order (main thread only).
    std::vector<Json::Value> hbaRequests;
    // adapterUpdateFlash; called on worker threads.
    std::function<Json::Value(const Json::Value&)> updateFlash;
    // The query's other entry points; a null answer when unset.
    std::function<Json::Value(const Json::Value&)> getGlobalInfo;
    std::function<Json::Value(const Json::Value&)> getPortByWwn;
    std::function<Json::Value(const Json::Value&)> getAdvAdapterData;
};

// A getHbaByWwn answer with the given identity.
Json::Value hbaResponse(const std::string& wwn, const std::string& serialNumber,
                        const std::string& alias, const std::string& hardwarePath);

#endif
