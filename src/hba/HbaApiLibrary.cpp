/*
 * Implements the HBA API common layer over global tables. HBA_LoadLibrary reads the configuration
 * file that hbapaths::machinePath names, line by line, into library slots and opens each with
 * dlopen. HBA_GetNumberOfAdapters rebuilds the merged adapter table, and HBA_OpenAdapter maps an
 * adapter name to a wrapper handle. Every forwarded call splits that handle back into a slot and a
 * library handle and calls that slot's entry point, so calls must follow a load and a count.
 */
#include "HbaApiLibrary.h"

#include "HbaPaths.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>

// As globals these start zeroed, so every slot begins as kHbaLibraryNeverLoaded with null entry
// points.
HbaLibraryEntry hbaLibraries[kHbaLibrarySlots];
HbaAdapterEntry hbaAdapters[kHbaAdapterSlots];
// Counts the valid hbaAdapters entries; adapter indexes at or above it are rejected.
int hbaAdapterCount;

namespace {

// Longest configuration line read at once; a longer line reads as several.
constexpr int kConfLineRead = 512;

// Copies at most size - 1 bytes of text and always terminates.
void copyBounded(char* destination, size_t size, const char* source, size_t sourceLength)
{
    // Example: size 64 and a 100-byte source copy 63 bytes and zero the last one, while a 10-byte
    // source copies 10 bytes and zeroes the remaining 54. size must be at least 1.
    const size_t length = sourceLength < size - 1 ? sourceLength : size - 1;
    std::memcpy(destination, source, length);
    std::memset(destination + length, 0, size - length);
}

bool isPathCharacter(char c)
{
    // Only letters, digits, '_', '.' and '/' count, so a path stops at the first other character,
    // such as a space or a '-'.
    return c == '_' || c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// Splits one configuration line into name and path; false when it takes no slot.
bool parseConfLine(char* line, char (&name)[64], char (&path)[256])
{
    // Comment lines and bare newlines are skipped here; other lines without both a name and a path
    // are rejected further down.
    if (line[0] == '#' || std::strcmp(line, "\n") == 0)
        return false;
    // Strips the newline. A line cut at kConfLineRead - 1 bytes has no newline, and its remainder
    // arrives as the next line.
    line[std::strcspn(line, "\n")] = '\0';

    char* separator = std::strchr(line, '\t');
    if (separator == nullptr)
        separator = std::strchr(line, ' ');
    if (separator == nullptr)
        return false;
    *separator = '\0';
    const char* pathStart = separator + 1;
    pathStart += std::strspn(pathStart, " \t");
    // Rejects a line that starts with the separator (empty name) or has nothing after it (empty
    // path).
    if (line[0] == '\0' || pathStart[0] == '\0')
        return false;

    copyBounded(name, sizeof(name), line, std::strlen(line));
    size_t kept = 0;
    // Example: the path "/opt/lib/a.so # note" keeps "/opt/lib/a.so", stopping at the space. A
    // path starting with any other character yields an empty path, yet the line still takes a
    // slot.
    while (pathStart[kept] != '\0' && isPathCharacter(pathStart[kept]))
        ++kept;
    copyBounded(path, sizeof(path), pathStart, kept);
    return true;
}

// Opens, registers and initialises the library of one slot.
void loadSlot(HbaLibraryEntry& entry)
{
    // dlopen("") would hand back the program itself.
    entry.handle = entry.path[0] == '\0' ? nullptr : dlopen(entry.path, RTLD_LAZY);
    // On each early return without a verdict (no handle, no HBA_RegisterLibrary, no version
    // handler or no load handler), the status is left as it was rather than set to loaded or
    // failed.
    if (entry.handle == nullptr)
        return;
    auto registerLibrary =
        reinterpret_cast<HBARegisterLibraryFunc>(dlsym(entry.handle, "HBA_RegisterLibrary"));
    if (registerLibrary == nullptr)
        return;
    // Entry points are zeroed before registration, so any handler the library does not fill stays
    // null, which the forwarders treat as absent.
    std::memset(&entry.entryPoints, 0, sizeof(entry.entryPoints));
    if (registerLibrary(&entry.entryPoints) != 0) {
        entry.status = kHbaLibraryFailed;
        return;
    }
    if (entry.entryPoints.GetVersionHandler == nullptr)
        return;
    if (entry.entryPoints.GetVersionHandler() == 0) {
        entry.status = kHbaLibraryFailed;
        return;
    }
    if (entry.entryPoints.LoadLibraryHandler == nullptr)
        return;
    // A slot is marked loaded only when every step passed and the library's own load handler
    // returned 0; a nonzero result marks it failed.
    entry.status = entry.entryPoints.LoadLibraryHandler() == 0 ? kHbaLibraryLoaded : kHbaLibraryFailed;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

HbaLibraryEntry* loadedLibrary(HBA_UINT32 slot)
{
    if (slot >= static_cast<HBA_UINT32>(kHbaLibrarySlots) ||
        hbaLibraries[slot].status != kHbaLibraryLoaded)
        return nullptr;
    return &hbaLibraries[slot];
}

template <typename Function, typename... Args>
HBA_STATUS forwardStatus(HBA_HANDLE handle, Function HBA_ENTRYPOINTS::*entryPoint, Args... args)
{
    // Example: handle 0x00020007 gives slot 2 and library handle 7; a slot that is not loaded
    // returns HBA_STATUS_ERROR without calling the library.
    HBA_UINT32 slot = 0;
    HBA_HANDLE libraryHandle = 0;
    const int checked = checkLibraryHandle(handle, slot, libraryHandle);
    if (checked != 0)
        return static_cast<HBA_STATUS>(checked);
    Function function = hbaLibraries[slot].entryPoints.*entryPoint;
    // A library without this entry point yields HBA_STATUS_OK, and the output arguments are not
    // written.
    if (function == nullptr)
        return HBA_STATUS_OK;
    return function(libraryHandle, args...);
}

template <typename Function, typename... Args>
void forwardVoid(HBA_HANDLE handle, Function HBA_ENTRYPOINTS::*entryPoint, Args... args)
{
    HBA_UINT32 slot = 0;
    HBA_HANDLE libraryHandle = 0;
    if (checkLibraryHandle(handle, slot, libraryHandle) != 0)
        return;
    Function function = hbaLibraries[slot].entryPoints.*entryPoint;
    if (function != nullptr)
        function(libraryHandle, args...);
}

}  // namespace

int HBA_LoadLibrary()
{
    // Failing to open the file is the only case that returns 1.
    const std::string confPath = hbapaths::machinePath(hbapaths::kHbaConf);
    std::unique_ptr<FILE, FileCloser> conf(std::fopen(confPath.c_str(), "r"));
    if (!conf)
        return 1;

    char line[kConfLineRead];
    // slot advances only for lines that parseConfLine accepts, so comments and malformed lines use
    // no library slot; reading stops after 32 accepted lines.
    int slot = 0;
    while (slot < kHbaLibrarySlots && std::fgets(line, sizeof(line), conf.get()) != nullptr) {
        HbaLibraryEntry& entry = hbaLibraries[slot];
        char name[64];
        char path[256];
        if (!parseConfLine(line, name, path))
            continue;
        // The whole 64- and 256-byte buffers are copied, including the zero padding that
        // copyBounded wrote.
        std::memcpy(entry.name, name, sizeof(name));
        std::memcpy(entry.path, path, sizeof(path));
        loadSlot(entry);
        ++slot;
    }
    return 0;
}

int HBA_FreeLibrary()
{
    // Only slots in the loaded state are visited. Each has its free handler called before dlclose,
    // then is marked failed so the forwarders reject it.
    for (HbaLibraryEntry& entry : hbaLibraries) {
        if (entry.status != kHbaLibraryLoaded)
            continue;
        if (entry.entryPoints.FreeLibraryHandler != nullptr)
            entry.entryPoints.FreeLibraryHandler();
        dlclose(entry.handle);
        // Nothing may call into the library once it is gone.
        entry.handle = nullptr;
        std::memset(&entry.entryPoints, 0, sizeof(entry.entryPoints));
        entry.status = kHbaLibraryFailed;
    }
    return 0;
}

int HBA_GetNumberOfAdapters()
{
    // The table is rebuilt from zero on each call, so a second call does not append duplicates.
    hbaAdapterCount = 0;
    for (int slot = 0; slot < kHbaLibrarySlots; ++slot) {
        const HBA_ENTRYPOINTS& entryPoints = hbaLibraries[slot].entryPoints;
        // A library lacking either the count handler or the name handler adds no adapters.
        if (hbaLibraries[slot].status != kHbaLibraryLoaded ||
            entryPoints.GetNumberOfAdaptersHandler == nullptr ||
            entryPoints.GetAdapterNameHandler == nullptr)
            continue;
        // Example: libraries in slots 0 and 2 with 3 and 2 adapters give table indexes 0-2 for
        // slot 0 and 3-4 for slot 2; entries past 64 are dropped.
        const int count = static_cast<int>(entryPoints.GetNumberOfAdaptersHandler());
        for (int index = 0; index < count && hbaAdapterCount < kHbaAdapterSlots; ++index) {
            // The library writes into a zeroed 256-byte buffer; strnlen bounds the read if it
            // leaves no NUL, and copyBounded keeps at most 63 bytes.
            char name[256] = {};
            entryPoints.GetAdapterNameHandler(static_cast<HBA_UINT32>(index), name);
            HbaAdapterEntry& adapter = hbaAdapters[hbaAdapterCount];
            copyBounded(adapter.name, sizeof(adapter.name), name, strnlen(name, sizeof(name)));
            adapter.libraryIndex = static_cast<HBA_UINT32>(slot);
            ++hbaAdapterCount;
        }
    }
    return hbaAdapterCount;
}

int HBA_GetAdapterName(HBA_UINT32 adapterIndex, char* name)
{
    if (adapterIndex >= static_cast<HBA_UINT32>(hbaAdapterCount))
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    std::memcpy(name, hbaAdapters[adapterIndex].name, sizeof(hbaAdapters[adapterIndex].name));
    return HBA_STATUS_OK;
}

void* HBA_GetAdapterLibrary(HBA_UINT32 adapterIndex, char* path)
{
    if (adapterIndex >= static_cast<HBA_UINT32>(hbaAdapterCount)) {
        // On a bad index the caller's path buffer is cleared rather than left as it was.
        std::memset(path, 0, sizeof(HbaLibraryEntry::path));
        return nullptr;
    }
    const HBA_UINT32 slot = hbaAdapters[adapterIndex].libraryIndex;
    // The path is copied even when the library is not loaded, so a caller can still name a library
    // that has no handle.
    std::memcpy(path, hbaLibraries[slot].path, sizeof(HbaLibraryEntry::path));
    const HbaLibraryEntry* library = loadedLibrary(slot);
    return library == nullptr ? nullptr : library->handle;
}

HBA_UINT32 HBA_GetVersion()
{
    return 1;
}

HBA_HANDLE HBA_OpenAdapter(const char* name)
{
    // No table name is that long.
    if (strnlen(name, sizeof(HbaAdapterEntry::name)) == sizeof(HbaAdapterEntry::name))
        return 0;
    for (int index = 0; index < hbaAdapterCount; ++index) {
        if (std::strcmp(hbaAdapters[index].name, name) != 0)
            continue;
        const HBA_UINT32 slot = hbaAdapters[index].libraryIndex;
        HbaLibraryEntry* library = loadedLibrary(slot);
        if (library == nullptr || library->entryPoints.OpenAdapterHandler == nullptr)
            return 0;
        // The library receives the name in a zeroed 256-byte buffer rather than through the
        // caller's pointer.
        char libraryName[256] = {};
        std::memcpy(libraryName, hbaAdapters[index].name, sizeof(hbaAdapters[index].name));
        const HBA_HANDLE libraryHandle = library->entryPoints.OpenAdapterHandler(libraryName);
        // A library handle of 0 is treated as failure. Example: slot 3 and library handle 0x12345
        // give the wrapper 0x32345.
        if (libraryHandle == 0)
            return 0;
        // Only the low 16 bits of the library's handle survive.
        return (slot << 16) | (libraryHandle & 0xFFFF);
    }
    return 0;
}

int checkLibraryHandle(HBA_HANDLE handle, HBA_UINT32& slot, HBA_HANDLE& libraryHandle)
{
    // Reverses the packing done in HBA_OpenAdapter. An out-of-range slot gives the invalid-handle
    // status, and an unloaded one gives the generic error.
    slot = handle >> 16;
    if (slot >= static_cast<HBA_UINT32>(kHbaLibrarySlots))
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    if (hbaLibraries[slot].status != kHbaLibraryLoaded)
        return HBA_STATUS_ERROR;
    libraryHandle = handle & 0xFFFF;
    return HBA_STATUS_OK;
}

void HBA_CloseAdapter(HBA_HANDLE handle)
{
    forwardVoid(handle, &HBA_ENTRYPOINTS::CloseAdapterHandler);
}

HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes)
{
    // Each HBA_ call below only names its entry point; the handle checks and the missing-handler
    // status come from forwardStatus.
    return forwardStatus(handle, &HBA_ENTRYPOINTS::GetAdapterAttributesHandler, attributes);
}

HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                        HBA_PORTATTRIBUTES* attributes)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::GetAdapterPortAttributesHandler, portIndex,
                         attributes);
}

HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                 HBA_PORTSTATISTICS* statistics)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::GetPortStatisticsHandler, portIndex, statistics);
}

HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                           HBA_UINT32 discoveredPortIndex,
                                           HBA_PORTATTRIBUTES* attributes)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::GetDiscoveredPortAttributesHandler, portIndex,
                         discoveredPortIndex, attributes);
}

HBA_STATUS HBA_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN portWWN,
                                      HBA_PORTATTRIBUTES* attributes)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::GetPortAttributesByWWNHandler, portWWN,
                         attributes);
}

HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void* request, HBA_UINT32 requestSize,
                              void* response, HBA_UINT32 responseSize)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::SendCTPassThruHandler, request, requestSize,
                         response, responseSize);
}

void HBA_RefreshInformation(HBA_HANDLE handle)
{
    forwardVoid(handle, &HBA_ENTRYPOINTS::RefreshInformationHandler);
}

void HBA_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex)
{
    forwardVoid(handle, &HBA_ENTRYPOINTS::ResetStatisticsHandler, portIndex);
}

HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING* mapping)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::GetFcpTargetMappingHandler, mapping);
}

HBA_STATUS HBA_GetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING* binding)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::GetFcpPersistentBindingHandler, binding);
}

HBA_STATUS HBA_GetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO* events, HBA_UINT32* eventCount)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::GetEventBufferHandler, events, eventCount);
}

HBA_STATUS HBA_SetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO* info)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::SetRNIDMgmtInfoHandler, info);
}

HBA_STATUS HBA_GetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO* info)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::GetRNIDMgmtInfoHandler, info);
}

HBA_STATUS HBA_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE wwnType, void* response,
                        HBA_UINT32* responseSize)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::SendRNIDHandler, wwn, wwnType, response,
                         responseSize);
}

HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLUN,
                               HBA_UINT8 evpd, HBA_UINT32 pageCode, void* response,
                               HBA_UINT32 responseSize, void* sense, HBA_UINT32 senseSize)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::ScsiInquiryHandler, portWWN, fcLUN, evpd,
                         pageCode, response, responseSize, sense, senseSize);
}

HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN portWWN, void* response,
                              HBA_UINT32 responseSize, void* sense, HBA_UINT32 senseSize)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::ReportLUNsHandler, portWWN, response,
                         responseSize, sense, senseSize);
}

HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLUN,
                                void* response, HBA_UINT32 responseSize, void* sense,
                                HBA_UINT32 senseSize)
{
    return forwardStatus(handle, &HBA_ENTRYPOINTS::ReadCapacityHandler, portWWN, fcLUN, response,
                         responseSize, sense, senseSize);
}

void resetHbaApiForTesting()
{
    // Unloads the loaded libraries first, then dlcloses the handles of slots left open in other
    // states before every table is zeroed.
    HBA_FreeLibrary();
    for (HbaLibraryEntry& entry : hbaLibraries) {
        if (entry.handle != nullptr)
            dlclose(entry.handle);
    }
    std::memset(hbaLibraries, 0, sizeof(hbaLibraries));
    std::memset(hbaAdapters, 0, sizeof(hbaAdapters));
    hbaAdapterCount = 0;
}
