#ifndef FCHBA_HBA_API_LIBRARY_H
#define FCHBA_HBA_API_LIBRARY_H

// The common layer of the HBA API: loads the vendor libraries listed in
// /etc/hba.conf, merges their adapters into one table and forwards the
// standard HBA_ calls to the library that serves each adapter.

#include "HbaApiTypes.h"

inline constexpr int kHbaLibrarySlots = 32;
inline constexpr int kHbaAdapterSlots = 64;

enum HbaLibraryStatus {
    kHbaLibraryNeverLoaded = 0,
    kHbaLibraryLoaded = 1,
    // Registration or initialisation failed, or the library was unloaded.
    kHbaLibraryFailed = 2,
};

struct HbaLibraryEntry {
    char name[64];
    char path[256];
    void* handle;
    HBA_ENTRYPOINTS entryPoints;
    int status;
};

struct HbaAdapterEntry {
    char name[64];
    HBA_UINT32 libraryIndex;
};

// Slot k belongs to the k-th configuration line that has a name and a path.
extern HbaLibraryEntry hbaLibraries[kHbaLibrarySlots];
// Libraries in configuration order, each library's adapters in its own order.
extern HbaAdapterEntry hbaAdapters[kHbaAdapterSlots];
extern int hbaAdapterCount;

// 1 when /etc/hba.conf cannot be opened, else 0 however many libraries loaded.
int HBA_LoadLibrary();
// Unloads every loaded library; the adapter table stays as it is.
int HBA_FreeLibrary();
// Rebuilds the adapter table.
int HBA_GetNumberOfAdapters();
// name receives at most 64 bytes.
int HBA_GetAdapterName(HBA_UINT32 adapterIndex, char* name);
// path receives the 256-byte path of the adapter's library; returns its
// dlopen handle, or null when that library is not loaded.
void* HBA_GetAdapterLibrary(HBA_UINT32 adapterIndex, char* path);
HBA_UINT32 HBA_GetVersion();

// A wrapper handle: the library slot in the high 16 bits, the low 16 bits of
// the library's own handle below them; 0 when nothing was opened.
HBA_HANDLE HBA_OpenAdapter(const char* name);
int checkLibraryHandle(HBA_HANDLE handle, HBA_UINT32& slot, HBA_HANDLE& libraryHandle);

void HBA_CloseAdapter(HBA_HANDLE handle);
HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes);
HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                        HBA_PORTATTRIBUTES* attributes);
HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                 HBA_PORTSTATISTICS* statistics);
HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                           HBA_UINT32 discoveredPortIndex,
                                           HBA_PORTATTRIBUTES* attributes);
HBA_STATUS HBA_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN portWWN,
                                      HBA_PORTATTRIBUTES* attributes);
HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void* request, HBA_UINT32 requestSize,
                              void* response, HBA_UINT32 responseSize);
void HBA_RefreshInformation(HBA_HANDLE handle);
void HBA_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex);
HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING* mapping);
HBA_STATUS HBA_GetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING* binding);
HBA_STATUS HBA_GetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO* events, HBA_UINT32* eventCount);
HBA_STATUS HBA_SetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO* info);
HBA_STATUS HBA_GetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO* info);
HBA_STATUS HBA_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE wwnType, void* response,
                        HBA_UINT32* responseSize);
HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLUN,
                               HBA_UINT8 evpd, HBA_UINT32 pageCode, void* response,
                               HBA_UINT32 responseSize, void* sense, HBA_UINT32 senseSize);
HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN portWWN, void* response,
                              HBA_UINT32 responseSize, void* sense, HBA_UINT32 senseSize);
HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLUN,
                                void* response, HBA_UINT32 responseSize, void* sense,
                                HBA_UINT32 senseSize);

// Test seam: unloads every library and clears all tables.
void resetHbaApiForTesting();

#endif
