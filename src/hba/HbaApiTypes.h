/*
 * Declares the records and function-pointer types that pass between the discovery layer and vendor
 * HBA libraries loaded at run time. It covers the standard version 1 entry-point table and the
 * vendors' extended adapter record, which embeds the standard record and adds PCI identity fields.
 * The static_asserts at the end restate every offset that the field order produces, so any change
 * that moves a field stops the build instead of misreading buffers that the libraries write.
 */
#ifndef FCHBA_HBA_API_TYPES_H
#define FCHBA_HBA_API_TYPES_H

// The SNIA Common HBA API (FC-HBA version 1) as the discovery layer and the
// vendor libraries exchange it, plus the vendors' KIVFC_ extended record.
// Layouts are binary contracts with libraries built elsewhere.

#include <cstddef>
#include <cstdint>

// Fixed-width typedefs keep each record's layout independent of the platform's int and long sizes.
typedef uint8_t HBA_UINT8;
typedef uint32_t HBA_UINT32;
typedef int64_t HBA_INT64;
typedef uint64_t HBA_UINT64;
// Status, handle and the port enumerations are all plain 32-bit words, so a library can return
// values that the enum below does not name.
typedef HBA_UINT32 HBA_STATUS;
typedef HBA_UINT32 HBA_HANDLE;
typedef HBA_UINT32 HBA_PORTTYPE;
typedef HBA_UINT32 HBA_PORTSTATE;
typedef HBA_UINT32 HBA_PORTSPEED;
typedef HBA_UINT32 HBA_COS;
typedef HBA_UINT32 HBA_WWNTYPE;

// Only the codes this program names are listed; 0 is success and any other value is treated as a
// failure by the code that compares against HBA_STATUS_OK.
enum : HBA_STATUS {
    HBA_STATUS_OK = 0,
    HBA_STATUS_ERROR = 1,
    HBA_STATUS_ERROR_INVALID_HANDLE = 3,
    HBA_STATUS_ERROR_ILLEGAL_INDEX = 6,
};

// Eight raw bytes, compared with memcmp elsewhere rather than as an integer, so their order is
// exactly as the library wrote it.
struct HBA_WWN {
    HBA_UINT8 wwn[8];
};

// A 256-bit set in 32 bytes, one bit per FC-4 type.
struct HBA_FC4TYPES {
    HBA_UINT8 bits[32];
};

// Field order and array lengths fix the asserted offsets: four leading text fields of 64 + 64 +
// 256 + 256 bytes put NodeWWN at 640.
struct HBA_ADAPTERATTRIBUTES {
    char Manufacturer[64];
    char SerialNumber[64];
    char Model[256];
    char ModelDescription[256];
    HBA_WWN NodeWWN;
    char NodeSymbolicName[256];
    char HardwareVersion[256];
    char DriverVersion[256];
    char OptionROMVersion[256];
    char FirmwareVersion[256];
    // 640 + 8 for the WWN + five 256-byte strings = 1928.
    HBA_UINT32 VendorSpecificID;
    HBA_UINT32 NumberOfPorts;
    // Two 4-byte words after 1928 put DriverName at 1936, and its 256 bytes end the record at
    // 2192.
    char DriverName[256];
};

// Two WWNs and four words (16 + 16) put the FC-4 type sets at 32, and the two 32-byte sets put
// PortSymbolicName at 96.
struct HBA_PORTATTRIBUTES {
    HBA_WWN NodeWWN;
    HBA_WWN PortWWN;
    HBA_UINT32 PortFcId;
    HBA_PORTTYPE PortType;
    HBA_PORTSTATE PortState;
    HBA_COS PortSupportedClassofService;
    HBA_FC4TYPES PortSupportedFc4Types;
    HBA_FC4TYPES PortActiveFc4Types;
    char PortSymbolicName[256];
    char OSDeviceName[256];
    // The two 256-byte names run from 96 to 608, and three words then put FabricName at 620.
    HBA_PORTSPEED PortSupportedSpeed;
    HBA_PORTSPEED PortSpeed;
    HBA_UINT32 PortMaxFrameSize;
    HBA_WWN FabricName;
    // Ends at 628 + 4 = 632; every member is a byte array or a 4-byte word, so no padding is
    // inserted.
    HBA_UINT32 NumberofDiscoveredPorts;
};

// A counter with all 64 bits set means "not supported by the library".
struct HBA_PORTSTATISTICS {
    // The counters are signed, so the all-ones "not supported" value reads as -1.
    HBA_INT64 SecondsSinceLastReset;
    HBA_INT64 TxFrames;
    HBA_INT64 TxWords;
    HBA_INT64 RxFrames;
    HBA_INT64 RxWords;
    HBA_INT64 LIPCount;
    HBA_INT64 NOSCount;
    HBA_INT64 ErrorFrames;
    HBA_INT64 DumpedFrames;
    HBA_INT64 LinkFailureCount;
    HBA_INT64 LossOfSyncCount;
    HBA_INT64 LossOfSignalCount;
    HBA_INT64 PrimitiveSeqProtocolErrCount;
    HBA_INT64 InvalidTxWordCount;
    HBA_INT64 InvalidCRCCount;
};

// Records of the entry points the system never calls: passed through untouched.
struct HBA_FCPTARGETMAPPING;
// These are declared but never defined, so only pointers to them can be formed, and nothing here
// depends on their size.
struct HBA_FCPBINDING;
struct HBA_EVENTINFO;
struct HBA_MGMTINFO;

// Each typedef is the exact signature that a library's function must have; calling through a
// pointer of a different type is undefined behaviour.
typedef HBA_UINT32 (*HBAGetVersionFunc)();
typedef HBA_STATUS (*HBALoadLibraryFunc)();
typedef HBA_STATUS (*HBAFreeLibraryFunc)();
typedef HBA_UINT32 (*HBAGetNumberOfAdaptersFunc)();
typedef HBA_STATUS (*HBAGetAdapterNameFunc)(HBA_UINT32 adapterIndex, char* adapterName);
// The name parameter is a non-const char*, so callers pass a writable buffer; a returned handle of
// 0 is treated as failure by the adapter walk.
typedef HBA_HANDLE (*HBAOpenAdapterFunc)(char* adapterName);
typedef void (*HBACloseAdapterFunc)(HBA_HANDLE handle);
typedef HBA_STATUS (*HBAGetAdapterAttributesFunc)(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes);
typedef HBA_STATUS (*HBAGetAdapterPortAttributesFunc)(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                                      HBA_PORTATTRIBUTES* attributes);
typedef HBA_STATUS (*HBAGetPortStatisticsFunc)(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                               HBA_PORTSTATISTICS* statistics);
typedef HBA_STATUS (*HBAGetDiscoveredPortAttributesFunc)(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                                         HBA_UINT32 discoveredPortIndex,
                                                         HBA_PORTATTRIBUTES* attributes);
typedef HBA_STATUS (*HBAGetPortAttributesByWWNFunc)(HBA_HANDLE handle, HBA_WWN portWWN,
                                                    HBA_PORTATTRIBUTES* attributes);
typedef HBA_STATUS (*HBASendCTPassThruFunc)(HBA_HANDLE handle, void* request, HBA_UINT32 requestSize,
                                            void* response, HBA_UINT32 responseSize);
typedef void (*HBARefreshInformationFunc)(HBA_HANDLE handle);
typedef void (*HBAResetStatisticsFunc)(HBA_HANDLE handle, HBA_UINT32 portIndex);
typedef HBA_STATUS (*HBAGetFcpTargetMappingFunc)(HBA_HANDLE handle, HBA_FCPTARGETMAPPING* mapping);
typedef HBA_STATUS (*HBAGetFcpPersistentBindingFunc)(HBA_HANDLE handle, HBA_FCPBINDING* binding);
typedef HBA_STATUS (*HBAGetEventBufferFunc)(HBA_HANDLE handle, HBA_EVENTINFO* events,
                                            HBA_UINT32* eventCount);
typedef HBA_STATUS (*HBASetRNIDMgmtInfoFunc)(HBA_HANDLE handle, HBA_MGMTINFO* info);
typedef HBA_STATUS (*HBAGetRNIDMgmtInfoFunc)(HBA_HANDLE handle, HBA_MGMTINFO* info);
typedef HBA_STATUS (*HBASendRNIDFunc)(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE wwnType,
                                      void* response, HBA_UINT32* responseSize);
typedef HBA_STATUS (*HBASendScsiInquiryFunc)(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLUN,
                                             HBA_UINT8 evpd, HBA_UINT32 pageCode, void* response,
                                             HBA_UINT32 responseSize, void* sense,
                                             HBA_UINT32 senseSize);
typedef HBA_STATUS (*HBASendReportLUNsFunc)(HBA_HANDLE handle, HBA_WWN portWWN, void* response,
                                            HBA_UINT32 responseSize, void* sense,
                                            HBA_UINT32 senseSize);
typedef HBA_STATUS (*HBASendReadCapacityFunc)(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLUN,
                                              void* response, HBA_UINT32 responseSize, void* sense,
                                              HBA_UINT32 senseSize);

// Version 1 entry-point table, filled by a library's HBA_RegisterLibrary.
struct HBA_ENTRYPOINTS {
    // The slot order is the contract, because a library fills the table by position; inserting or
    // reordering a member shifts every later handler, and the size check counts 24 pointers.
    HBAGetVersionFunc GetVersionHandler;
    HBALoadLibraryFunc LoadLibraryHandler;
    HBAFreeLibraryFunc FreeLibraryHandler;
    HBAGetNumberOfAdaptersFunc GetNumberOfAdaptersHandler;
    HBAGetAdapterNameFunc GetAdapterNameHandler;
    HBAOpenAdapterFunc OpenAdapterHandler;
    HBACloseAdapterFunc CloseAdapterHandler;
    HBAGetAdapterAttributesFunc GetAdapterAttributesHandler;
    HBAGetAdapterPortAttributesFunc GetAdapterPortAttributesHandler;
    HBAGetPortStatisticsFunc GetPortStatisticsHandler;
    HBAGetDiscoveredPortAttributesFunc GetDiscoveredPortAttributesHandler;
    HBAGetPortAttributesByWWNFunc GetPortAttributesByWWNHandler;
    HBASendCTPassThruFunc SendCTPassThruHandler;
    HBARefreshInformationFunc RefreshInformationHandler;
    HBAResetStatisticsFunc ResetStatisticsHandler;
    HBAGetFcpTargetMappingFunc GetFcpTargetMappingHandler;
    HBAGetFcpPersistentBindingFunc GetFcpPersistentBindingHandler;
    HBAGetEventBufferFunc GetEventBufferHandler;
    HBASetRNIDMgmtInfoFunc SetRNIDMgmtInfoHandler;
    HBAGetRNIDMgmtInfoFunc GetRNIDMgmtInfoHandler;
    HBASendRNIDFunc SendRNIDHandler;
    HBASendScsiInquiryFunc ScsiInquiryHandler;
    HBASendReportLUNsFunc ReportLUNsHandler;
    HBASendReadCapacityFunc ReadCapacityHandler;
};

typedef HBA_STATUS (*HBARegisterLibraryFunc)(HBA_ENTRYPOINTS* entryPoints);

// The vendors' extended attributes: the standard record, then the PCI identity.
struct KIVFC_ADAPTERATTRIBUTES2 {
    // Because the standard record comes first, its fields keep their standard offsets and
    // SubsystemId begins at its size, 2192.
    HBA_ADAPTERATTRIBUTES standard;
    HBA_UINT32 SubsystemId;
    HBA_UINT8 PciBus;
    HBA_UINT8 PciFunction;
    HBA_UINT8 PciDomain;
    // Padding rounds 2199 bytes up to 2200, a multiple of the record's 4-byte alignment, so our
    // buffer is the size the vendor writes.
    HBA_UINT8 padding;
};

// The extension functions return int with 0 as success, which is how the callers test every one of
// them.
typedef int (*KIVFCLoadLibraryFunc)();
typedef int (*KIVFCGetNumberOfAdaptersFunc)();
typedef int (*KIVFCGetAdapterNameFunc)(HBA_UINT32 adapterIndex, char* adapterName);
typedef HBA_HANDLE (*KIVFCOpenAdapterFunc)(char* adapterName);
typedef int (*KIVFCGetAdapterAttributes2Func)(HBA_HANDLE handle, KIVFC_ADAPTERATTRIBUTES2* attributes);
typedef void (*KIVFCCloseAdapterFunc)(HBA_HANDLE handle);
typedef int (*KIVFCFreeLibraryFunc)();

// Each check restates an offset traced above; a failure means that our layout no longer matches
// the bytes the libraries write.
static_assert(sizeof(HBA_WWN) == 8, "WWN is 8 bytes");
static_assert(sizeof(HBA_ADAPTERATTRIBUTES) == 2192, "adapter attributes record size");
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, NodeWWN) == 640, "NodeWWN offset");
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, VendorSpecificID) == 1928, "VendorSpecificID offset");
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, DriverName) == 1936, "DriverName offset");
static_assert(offsetof(HBA_PORTATTRIBUTES, PortSupportedFc4Types) == 32, "FC-4 types offset");
static_assert(offsetof(HBA_PORTATTRIBUTES, PortSymbolicName) == 96, "PortSymbolicName offset");
static_assert(offsetof(HBA_PORTATTRIBUTES, FabricName) == 620, "FabricName offset");
static_assert(sizeof(HBA_PORTATTRIBUTES) == 632, "port attributes record size");
static_assert(sizeof(HBA_PORTSTATISTICS) == 15 * 8, "fifteen 64-bit counters");
static_assert(sizeof(HBA_ENTRYPOINTS) == 24 * sizeof(void*), "24 entry points");
static_assert(offsetof(KIVFC_ADAPTERATTRIBUTES2, SubsystemId) == 2192, "subsystem word offset");
static_assert(offsetof(KIVFC_ADAPTERATTRIBUTES2, PciBus) == 2196, "PCI bus offset");
static_assert(offsetof(KIVFC_ADAPTERATTRIBUTES2, PciFunction) == 2197, "PCI function offset");
static_assert(offsetof(KIVFC_ADAPTERATTRIBUTES2, PciDomain) == 2198, "PCI domain offset");
static_assert(sizeof(KIVFC_ADAPTERATTRIBUTES2) == 2200, "the buffer handed to the vendor");

#endif
