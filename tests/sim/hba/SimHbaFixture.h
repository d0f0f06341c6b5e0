#ifndef SIM_HBA_FIXTURE_H
#define SIM_HBA_FIXTURE_H

// Fixtures for the stand-in HBA API library (SimHbaLibrary.cpp). A copy of
// the library at PATH reads PATH.fixture, a text of "key value" lines:
//
//   library:  label NAME          name at the head of its trace lines
//             trace FILE          append every call to FILE
//             version N           HBA_GetVersion result (1)
//             register-status N   HBA_RegisterLibrary result (0)
//             load-status N       HBA_LoadLibrary entry point result (0)
//             kivfc-load-status N KIVFC_LoadLibrary result (0)
//             adapter-count N     count both count entry points report (the adapters listed)
//             omit ENTRY          leave the HBA_ entry point ENTRY out of the table
//             result ENTRY N      status of one of the entry points the system never calls
//   adapter NAME, then for it:
//             handle N            handle both opens return (0x100 + position); 0 fails the open
//             name-status N, kivfc-name-status N, attributes-status N, attributes2-status N
//             node-wwn WWN        NodeWWN of both attribute records
//             kivfc-node-wwn WWN  NodeWWN of the extended record only
//             Manufacturer, SerialNumber, Model, ModelDescription, NodeSymbolicName,
//             HardwareVersion, DriverVersion, OptionROMVersion, FirmwareVersion,
//             DriverName TEXT     a text as long as its field has no NUL
//             VendorSpecificID N, NumberOfPorts N (the ports listed)
//             subsystem N         the extended record's subsystem-ID word
//             pci D B F           the extended record's PCI domain, bus, function (hex)
//   port WWN, then for it:
//             port-attributes-status N, statistics-status N, PortFcId, PortType,
//             PortState, PortSupportedSpeed, PortSpeed, PortMaxFrameSize N,
//             PortSymbolicName, OSDeviceName TEXT, FabricName, NodeWWN WWN,
//             PortSupportedFc4Types, PortActiveFc4Types HEX, statistics N x15
//
// Values take "\xNN" for any byte and "\\" for a backslash.

#include <string>
#include <vector>

namespace simhba {

struct Port {
    std::string wwn;
    std::vector<std::string> lines;
};

struct Adapter {
    std::string name;
    std::string nodeWwn;
    std::vector<std::string> lines;
    std::vector<Port> ports;
};

struct Library {
    std::string label;
    std::string trace;
    std::vector<std::string> lines;
    std::vector<Adapter> adapters;
};

std::string fixtureText(const Library& library);

// The built stand-in; with an export name, the variant that lacks that export
// (HBA_RegisterLibrary or one of the seven KIVFC_ entry points).
std::string libraryFile(const std::string& missingExport = "");

// "%02X:..." of an 8-byte WWN given as a number, byte 0 most significant.
std::string wwnText(unsigned long long value);

}  // namespace simhba

#endif
