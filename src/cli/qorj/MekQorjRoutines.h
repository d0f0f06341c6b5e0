#ifndef MEKQORJ_ROUTINES_H
#define MEKQORJ_ROUTINES_H

// Binding of the vendor's management library libdqorj.so.

#include <json/value.h>

namespace qorj {

typedef Json::Value (*JsonReqFP)(const Json::Value& request);
typedef int (*voidRetIntFP)();

// Binding state for the whole run. Every entry point is callable at all times:
// before and after binding it is the library's function or a fallback.
extern void* libHandle;
extern const char* error;
extern JsonReqFP libGetHbaByWwn;
extern JsonReqFP libInitHbaLib;
extern JsonReqFP libGetAllAdapterIndexString;
extern JsonReqFP libGetAdvAdapterData;
extern JsonReqFP libAdapterUpdateFlash;
extern JsonReqFP libGetGlobalInfo;
extern JsonReqFP libGetPortByWwn;
extern voidRetIntFP libFreeHbaLib;

// Loads the library and binds the eight entry points; the library stays loaded.
void setupDLLEntryPoints();

Json::Value default_JsonReqFP(const Json::Value& request);
int default_voidRetIntFP();

// Calls an entry point; anything it throws comes back as a null response,
// which decodes as a failed call.
Json::Value callEntryPoint(JsonReqFP entryPoint, const Json::Value& request);
int callEntryPoint(voidRetIntFP entryPoint);

}  // namespace qorj

#endif
