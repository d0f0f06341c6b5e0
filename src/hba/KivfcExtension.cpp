/*
 * Obtains an adapter's PCI bus, function, domain and subsystem word through the vendor entry point
 * KIVFC_GetAdapterAttributes2. There are two routes. On the first, findVendorAttributesEntry
 * caches that entry point from an already registered library, and readVendorAttributesByHandle
 * then calls it with the adapter's existing handle. On the second, readVendorAttributesDirect
 * opens the vendor library itself, resolves seven KIVFC_ functions, walks the adapters and unloads
 * the library again. The cached pointer is shared file-level state, so the by-handle read depends
 * on an earlier lookup and on the registered library staying loaded.
 */
#include "KivfcExtension.h"

#include "HbaPaths.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct KivfcVendor {
    // Found in the registered library's path when it is the vendor's own.
    const char* libraryWord;
    // Tried in order by the direct lookup.
    const char* const* libraryPaths;
    // This is the message left in the caller's buffer when none of the three paths opens.
    const char* loadFailure;
};

const KivfcVendor kQlogic{"libqlsdm", hbapaths::kQlogicLibraries, "unable to load qlsdm"};
const KivfcVendor kEmulex{"libemsdm", hbapaths::kEmulexLibraries, "unable to load emsdm"};
const KivfcVendor kTessolan{"qorhbaapi", hbapaths::kTessolanLibraries, "unable to load qorhbaapi"};

// The entry point last found in a registered library; valid while it stays loaded.
KIVFCGetAdapterAttributes2Func registeredGetAdapterAttributes2;

void setMessage(char (&message)[256], const char* text)
{
    // Passing the text through "%s" keeps it from being read as a format, and the result is always
    // NUL-terminated within 256 bytes.
    std::snprintf(message, sizeof(message), "%s", text);
}

bool sameWwn(const HBA_WWN& a, const HBA_WWN& b)
{
    return std::memcmp(a.wwn, b.wwn, sizeof(a.wwn)) == 0;
}

void copyVendorValues(const KIVFC_ADAPTERATTRIBUTES2& record, HBA_UINT32& subsystemId,
                      HBA_UINT8& bus, HBA_UINT8& function, HBA_UINT8& domain)
{
    subsystemId = record.SubsystemId;
    bus = record.PciBus;
    function = record.PciFunction;
    domain = record.PciDomain;
}

// Case-sensitive substrings of the adapter name: "qlogic", then "Emulex";
// any other adapter is Tessolan's.
const KivfcVendor& vendorForAdapter(const char* adapterName)
{
    if (std::strstr(adapterName, "qlogic") != nullptr)
        return kQlogic;
    if (std::strstr(adapterName, "Emulex") != nullptr)
        return kEmulex;
    return kTessolan;
}

void* openVendorLibrary(const KivfcVendor& vendor)
{
    // The three paths are tried in order, each under machinePath, and the first that opens is
    // returned without trying the rest; the caller owns the handle and must dlclose it.
    for (int i = 0; i < 3; ++i) {
        const std::string path = hbapaths::machinePath(vendor.libraryPaths[i]);
        if (void* handle = dlopen(path.c_str(), RTLD_LAZY))
            return handle;
    }
    return nullptr;
}

// These are the seven functions the direct route calls; every one must resolve before any of them
// is called.
struct VendorEntryPoints {
    KIVFCLoadLibraryFunc loadLibrary;
    KIVFCGetNumberOfAdaptersFunc getNumberOfAdapters;
    KIVFCGetAdapterNameFunc getAdapterName;
    KIVFCOpenAdapterFunc openAdapter;
    KIVFCGetAdapterAttributes2Func getAdapterAttributes2;
    KIVFCCloseAdapterFunc closeAdapter;
    KIVFCFreeLibraryFunc freeLibrary;
};

template <typename Function>
bool lookUp(void* library, const char* name, Function& function, char (&message)[256])
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function != nullptr)
        return true;
    std::snprintf(message, sizeof(message), "unable to dlsym for %s", name);
    return false;
}

bool lookUpAll(void* library, VendorEntryPoints& e, char (&message)[256])
{
    // The && chain stops at the first missing symbol, so the message names that symbol and the
    // later fields keep the null values the caller initialized.
    return lookUp(library, "KIVFC_LoadLibrary", e.loadLibrary, message) &&
           lookUp(library, "KIVFC_GetNumberOfAdapters", e.getNumberOfAdapters, message) &&
           lookUp(library, "KIVFC_GetAdapterName", e.getAdapterName, message) &&
           lookUp(library, "KIVFC_OpenAdapter", e.openAdapter, message) &&
           lookUp(library, "KIVFC_GetAdapterAttributes2", e.getAdapterAttributes2, message) &&
           lookUp(library, "KIVFC_CloseAdapter", e.closeAdapter, message) &&
           lookUp(library, "KIVFC_FreeLibrary", e.freeLibrary, message);
}

// Walks the vendor library's adapters; the library is loaded and stays so.
int findAdapterByWwn(const VendorEntryPoints& e, const HBA_WWN& nodeWWN, char (&name)[256],
                     HBA_UINT32& subsystemId, HBA_UINT8& bus, HBA_UINT8& function,
                     HBA_UINT8& domain, char (&message)[256])
{
    // A count of zero or below skips the loop and returns -6.
    const int count = e.getNumberOfAdapters();
    for (int index = 0; index < count; ++index) {
        // The buffer is cleared on each pass so that a shorter name does not keep the tail of the
        // previous one.
        std::memset(name, 0, sizeof(name));
        if (e.getAdapterName(static_cast<HBA_UINT32>(index), name) != 0) {
            setMessage(message, "fail to get adapter number");
            return -5;
        }
        // This terminator covers a library that fills all 256 bytes.
        name[sizeof(name) - 1] = '\0';
        const HBA_HANDLE handle = e.openAdapter(name);
        if (handle == 0) {
            setMessage(message, "fail to open adapter");
            return -4;
        }
        // The record is zeroed so that any field the library leaves unwritten reads as 0.
        KIVFC_ADAPTERATTRIBUTES2 record{};
        const int status = e.getAdapterAttributes2(handle, &record);
        if (status != 0) {
            // The adapter is closed before returning, so a failed read leaves nothing open.
            e.closeAdapter(handle);
            std::snprintf(message, sizeof(message),
                          "fail to read adapter attribs, adapterHandle 0x%x, retStatus 0x%x", handle,
                          static_cast<unsigned>(status));
            return -3;
        }
        // The values are copied before the close and the adapter is closed on both outcomes, so
        // each adapter opened in the loop is closed exactly once; the first match ends the walk.
        const bool match = sameWwn(record.standard.NodeWWN, nodeWWN);
        if (match)
            copyVendorValues(record, subsystemId, bus, function, domain);
        e.closeAdapter(handle);
        if (match)
            return 0;
    }
    setMessage(message, "could not find WWNN match");
    return -6;
}

}  // namespace

int findVendorAttributesEntry(const char* adapterName, const char* libraryPath, void* libraryHandle,
                              char (&message)[256], int& lookupFailed)
{
    // If libraryPath lacks the vendor's word, the function returns 0 and touches nothing. For
    // example, an adapter name with neither substring needs "qorhbaapi" in the path.
    if (std::strstr(libraryPath, vendorForAdapter(adapterName).libraryWord) == nullptr)
        return 0;
    if (libraryHandle == nullptr) {
        lookupFailed = 1;
        setMessage(message, "libHandle is NULL; cannot dlsym");
        // It returns 1 even on failure: 1 means the library matched the vendor, and lookupFailed
        // reports whether the entry point was found.
        return 1;
    }
    registeredGetAdapterAttributes2 = reinterpret_cast<KIVFCGetAdapterAttributes2Func>(
        dlsym(libraryHandle, "KIVFC_GetAdapterAttributes2"));
    if (registeredGetAdapterAttributes2 == nullptr) {
        lookupFailed = 1;
        setMessage(message, "unable to dlsym for KIVFC_GetAdapterAttributes2");
    } else {
        lookupFailed = 0;
        setMessage(message, "dlsym for KIVFC_GetAdapterAttributes2 success!");
    }
    return 1;
}

int readVendorAttributesByHandle(const HBA_WWN& nodeWWN, HBA_UINT32& subsystemId, HBA_UINT8& bus,
                                 HBA_UINT8& function, HBA_UINT8& domain, char (&message)[256],
                                 HBA_HANDLE wrapperHandle)
{
    // The library's own handle: the wrapper keeps only its low 16 bits.
    const HBA_HANDLE handle = wrapperHandle & 0xFFFF;
    if (registeredGetAdapterAttributes2 == nullptr) {
        setMessage(message, "unable to dlsym for KIVFC_GetAdapterAttributes2");
        return -3;
    }
    KIVFC_ADAPTERATTRIBUTES2 record{};
    // For example, a wrapper handle of 0x12340005 is passed to the library as 0x0005.
    const int status = registeredGetAdapterAttributes2(handle, &record);
    if (status != 0) {
        std::snprintf(message, sizeof(message),
                      "fail to read adapter attribs: handle used is 0x%x: retStatus is 0x%x", handle,
                      static_cast<unsigned>(status));
        return -3;
    }
    // A WWN mismatch also returns 0, leaving the outputs and the message as they were.
    if (sameWwn(record.standard.NodeWWN, nodeWWN)) {
        copyVendorValues(record, subsystemId, bus, function, domain);
        std::snprintf(message, sizeof(message), "read adapter attribs Success! handle used is 0x%x",
                      handle);
    }
    return 0;
}

int readVendorAttributesDirect(const HBA_WWN& nodeWWN, char (&name)[256], HBA_UINT32& subsystemId,
                               HBA_UINT8& bus, HBA_UINT8& function, HBA_UINT8& domain,
                               char (&message)[256])
{
    // Only a match leaves "pass" in place, because findAdapterByWwn writes a message on every
    // other outcome.
    setMessage(message, "pass");
    name[sizeof(name) - 1] = '\0';
    const KivfcVendor& vendor = vendorForAdapter(name);
    void* library = openVendorLibrary(vendor);
    if (library == nullptr) {
        setMessage(message, vendor.loadFailure);
        return -1;
    }
    VendorEntryPoints entryPoints{};
    if (!lookUpAll(library, entryPoints, message)) {
        dlclose(library);
        return -2;
    }
    // When loading fails, the library is unloaded without calling freeLibrary.
    if (entryPoints.loadLibrary() != 0) {
        dlclose(library);
        setMessage(message, "fail to load library");
        return -7;
    }
    const int result =
        findAdapterByWwn(entryPoints, nodeWWN, name, subsystemId, bus, function, domain, message);
    // freeLibrary runs on both match and no match, and before dlclose, so no resolved pointer is
    // called after the unload; the walk's code is returned unchanged.
    entryPoints.freeLibrary();
    dlclose(library);
    return result;
}
