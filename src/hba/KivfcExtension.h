#ifndef FCHBA_KIVFC_EXTENSION_H
#define FCHBA_KIVFC_EXTENSION_H

// The vendors' KIVFC_ extension: an adapter's PCI location and subsystem IDs,
// read through its registered HBA API library when that is the vendor's own
// management library, or else from the vendor library loaded directly.

#include "HbaApiTypes.h"

// 1 when libraryPath belongs to the adapter's vendor; then also looks up
// KIVFC_GetAdapterAttributes2 in libraryHandle for the by-handle read and
// sets lookupFailed. With 0 neither lookupFailed nor message is touched.
int findVendorAttributesEntry(const char* adapterName, const char* libraryPath, void* libraryHandle,
                              char (&message)[256], int& lookupFailed);

// Reads the extended record of the adapter opened as wrapperHandle through
// the entry point that findVendorAttributesEntry found; copies the values
// only when the record's node WWN is nodeWWN. -3 when the read fails, else 0.
int readVendorAttributesByHandle(const HBA_WWN& nodeWWN, HBA_UINT32& subsystemId, HBA_UINT8& bus,
                                 HBA_UINT8& function, HBA_UINT8& domain, char (&message)[256],
                                 HBA_HANDLE wrapperHandle);

// Opens the vendor library chosen by the name in name (the buffer is then
// reused for the library's adapter names) and copies the values of its first
// adapter whose node WWN is nodeWWN. 0 on a match, else a negative code.
int readVendorAttributesDirect(const HBA_WWN& nodeWWN, char (&name)[256], HBA_UINT32& subsystemId,
                               HBA_UINT8& bus, HBA_UINT8& function, HBA_UINT8& domain,
                               char (&message)[256]);

#endif
