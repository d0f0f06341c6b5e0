/*
 * Opens the vendor library once and fills each global function slot with its symbol, or with a
 * fallback when the library or the symbol is missing. The fallbacks return a null response or -1.
 * Callers go through callEntryPoint, so a slot can be called whether or not binding found it, and
 * a throw inside the library turns into the same failure value.
 */
#include "MekQorjRoutines.h"

#include "MekQorjConstants.h"

#include <dlfcn.h>

#include <cstdio>

namespace qorj {

void* libHandle = nullptr;
const char* error = nullptr;
JsonReqFP libGetHbaByWwn = default_JsonReqFP;
JsonReqFP libInitHbaLib = default_JsonReqFP;
JsonReqFP libGetAllAdapterIndexString = default_JsonReqFP;
JsonReqFP libGetAdvAdapterData = default_JsonReqFP;
JsonReqFP libAdapterUpdateFlash = default_JsonReqFP;
JsonReqFP libGetGlobalInfo = default_JsonReqFP;
JsonReqFP libGetPortByWwn = default_JsonReqFP;
voidRetIntFP libFreeHbaLib = default_voidRetIntFP;

namespace {

// The slot is set to the fallback before the look-up, so a failed load or look-up never leaves an
// earlier pointer in place.
template <typename Function>
void bindEntryPoint(const char* name, Function& slot, Function fallback)
{
    slot = fallback;
    if (libHandle == nullptr)
        return;
    // Clears any earlier error, so that only a failure of this dlsym shows in the next dlerror.
    dlerror();
    void* address = dlsym(libHandle, name);
    // error holds the result for the last name bound; a later successful bind sets it back to
    // null.
    error = dlerror();
    if (error != nullptr || address == nullptr) {
        printf("%s not found\n", name);
        return;
    }
    slot = reinterpret_cast<Function>(address);
}

}  // namespace

Json::Value default_JsonReqFP(const Json::Value&)
{
    return Json::Value();
}

int default_voidRetIntFP()
{
    return -1;
}

void setupDLLEntryPoints()
{
    // RTLD_NOW resolves every symbol at load, so a library with unresolved dependencies fails here
    // rather than part way through a call.
    libHandle = dlopen(kLibraryName, RTLD_NOW);
    // Binding still runs after a failed load, giving every slot its fallback.
    if (libHandle == nullptr)
        printf("Error in loading library\n");

    bindEntryPoint<JsonReqFP>(kGetHbaByWwn, libGetHbaByWwn, default_JsonReqFP);
    bindEntryPoint<JsonReqFP>(kInitHbaLib, libInitHbaLib, default_JsonReqFP);
    bindEntryPoint<JsonReqFP>(kGetAllAdaptersIndexString, libGetAllAdapterIndexString,
                              default_JsonReqFP);
    bindEntryPoint<JsonReqFP>(kGetAdvAdapterData, libGetAdvAdapterData, default_JsonReqFP);
    bindEntryPoint<JsonReqFP>(kAdapterUpdateFlash, libAdapterUpdateFlash, default_JsonReqFP);
    bindEntryPoint<voidRetIntFP>(kFreeHbaLib, libFreeHbaLib, default_voidRetIntFP);
    bindEntryPoint<JsonReqFP>(kGetGlobalInfo, libGetGlobalInfo, default_JsonReqFP);
    bindEntryPoint<JsonReqFP>(kGetPortByWwn, libGetPortByWwn, default_JsonReqFP);
}

Json::Value callEntryPoint(JsonReqFP entryPoint, const Json::Value& request)
{
    try {
        return entryPoint(request);
    } catch (...) {
        return Json::Value();
    }
}

int callEntryPoint(voidRetIntFP entryPoint)
{
    try {
        return entryPoint();
    } catch (...) {
        return -1;
    }
}

}  // namespace qorj
