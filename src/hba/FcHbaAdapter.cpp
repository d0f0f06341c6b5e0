/*
 * Reads one adapter of the HBA API adapter table into plain fields and port values. refresh takes
 * the adapter's mutex, reads the adapter's name, opens it and, once its attributes are read, trims
 * and stores them and reads each port's attributes and statistics; OpenedAdapter closes the handle
 * on every path. readVendorAttributes uses the name that refresh stored and asks the vendor
 * extension, by handle when findVendorAttributesEntry gives 1, else directly while the HBA API
 * libraries are unloaded. trimAttributeString cleans a fixed-size attribute buffer in place.
 */
#include "FcHbaAdapter.h"

#include "HbaApiLibrary.h"
#include "KivfcExtension.h"

#include <cstring>

namespace {

// Every text field holds this until a successful read stores the adapter's own value.
const char kUndefined[] = "Undefined";

// Printable "!" to "}" as signed characters: bytes from 0x80 up fall outside.
bool isKeptAtTheEnd(char c)
{
    const signed char value = static_cast<signed char>(c);
    // Example: '~' (0x7E) and a byte 0xA0, negative as a signed char, are both dropped at the end,
    // while '}' is kept.
    return value >= 0x21 && value <= 0x7D;
}

// Closes a wrapper handle however the read that opened it ends, an
// allocation failure included.
class OpenedAdapter {
public:
    explicit OpenedAdapter(HBA_HANDLE handle) : handle_(handle) {}
    ~OpenedAdapter() { HBA_CloseAdapter(handle_); }
    OpenedAdapter(const OpenedAdapter&) = delete;
    OpenedAdapter& operator=(const OpenedAdapter&) = delete;

private:
    HBA_HANDLE handle_;
};

}  // namespace

void trimAttributeString(char* text, size_t size)
{
    // The length stops at size, so a buffer without a terminator is never read past its end.
    const size_t length = strnlen(text, size);
    if (length == 0)
        return;
    // Scans back to the last kept character; position stops at 0, so the first character stays
    // even when unprintable. Example: "AB  " followed by a 0x01 byte, length 5, keeps "AB", so
    // kept is 2.
    size_t position = length - 1;
    while (position > 0 && !isKeptAtTheEnd(text[position]))
        --position;
    size_t kept = length;
    if (position + 1 < length) {
        kept = position + 1;
        text[kept] = '\0';
    }

    // Compacts in place, out never passing in; a space right after a space is dropped, so "A   B"
    // becomes "A B".
    size_t out = 0;
    char previous = '\0';
    for (size_t in = 0; in < kept; ++in) {
        const char c = text[in];
        if (!(c == ' ' && previous == ' '))
            text[out++] = c;
        previous = c;
    }
    // Zeroes from the new end up to the old length, so no old byte is left after the terminator.
    std::memset(text + out, 0, length - out);
}

FcHbaAdapter::FcHbaAdapter()
    : index(0),
      vendorSpecificId(0),
      pciBus(0),
      pciFunction(0),
      pciDomain(0),
      name_(kUndefined),
      manufacturer_(kUndefined),
      serialNumber_(kUndefined),
      model_(kUndefined),
      modelDescription_(kUndefined),
      nodeWWN_{},
      nodeSymbolicName_(kUndefined),
      hardwareVersion_(kUndefined),
      driverVersion_(kUndefined),
      optionROMVersion_(kUndefined),
      firmwareVersion_(kUndefined),
      numberOfPorts_(0),
      driverName_(kUndefined)
{
}

FcHbaAdapter::~FcHbaAdapter()
{
    // Unloads the HBA API libraries of the whole process, whatever other adapters still use them.
    HBA_FreeLibrary();
}

void FcHbaAdapter::trimAttributes(HBA_ADAPTERATTRIBUTES& attributes)
{
    trimAttributeString(attributes.SerialNumber);
    trimAttributeString(attributes.ModelDescription);
    trimAttributeString(attributes.Manufacturer);
    trimAttributeString(attributes.HardwareVersion);
    trimAttributeString(attributes.OptionROMVersion);
    trimAttributeString(attributes.FirmwareVersion);
}

void FcHbaAdapter::storeAttributes(const HBA_ADAPTERATTRIBUTES& attributes)
{
    manufacturer_ = fieldText(attributes.Manufacturer);
    serialNumber_ = fieldText(attributes.SerialNumber);
    model_ = fieldText(attributes.Model);
    modelDescription_ = fieldText(attributes.ModelDescription);
    nodeWWN_ = attributes.NodeWWN;
    nodeSymbolicName_ = fieldText(attributes.NodeSymbolicName);
    hardwareVersion_ = fieldText(attributes.HardwareVersion);
    driverVersion_ = fieldText(attributes.DriverVersion);
    optionROMVersion_ = fieldText(attributes.OptionROMVersion);
    firmwareVersion_ = fieldText(attributes.FirmwareVersion);
    numberOfPorts_ = attributes.NumberOfPorts;
    driverName_ = fieldText(attributes.DriverName);
    vendorSpecificId = attributes.VendorSpecificID;
}

int FcHbaAdapter::readPorts(HBA_HANDLE handle)
{
    int result = 0;
    // A port whose attributes cannot be read is left out, so ports can hold fewer values than
    // numberOfPorts_; a failed statistics read still keeps the port, without statistics, and only
    // the result turns to 1.
    for (HBA_UINT32 portIndex = 0; portIndex < numberOfPorts_; ++portIndex) {
        HBA_PORTATTRIBUTES attributes{};
        if (HBA_GetAdapterPortAttributes(handle, portIndex, &attributes) != HBA_STATUS_OK) {
            result = 1;
            continue;
        }
        FcHbaPort port;
        port.fillFromAttributes(attributes, portIndex);
        HBA_PORTSTATISTICS statistics{};
        if (HBA_GetPortStatistics(handle, portIndex, &statistics) != HBA_STATUS_OK)
            result = 1;
        else
            port.updateStatistics(statistics);
        ports.push_back(port);
    }
    return result;
}

int FcHbaAdapter::refresh()
{
    std::lock_guard<std::mutex> lock(mutex_);

    char name[256] = {};
    // name_ is replaced even when opening the adapter or reading its attributes fails afterwards.
    if (HBA_GetAdapterName(index, name) != HBA_STATUS_OK)
        return 1;
    name_ = fieldText(name);

    const HBA_HANDLE handle = HBA_OpenAdapter(name);
    if (handle == 0)
        return 1;
    const OpenedAdapter opened(handle);

    HBA_ADAPTERATTRIBUTES attributes{};
    // ports is cleared only after the attributes are read, so a failed read keeps the earlier
    // ports and attribute values.
    if (HBA_GetAdapterAttributes(handle, &attributes) != HBA_STATUS_OK)
        return 1;
    ports.clear();
    trimAttributes(attributes);
    storeAttributes(attributes);
    return readPorts(handle);
}

void FcHbaAdapter::readVendorAttributes()
{
    char name[256] = {};
    // A writable copy of the stored name, cut at 255 characters so the last byte stays a
    // terminator.
    std::strncpy(name, name_.c_str(), sizeof(name) - 1);
    char path[256] = {};
    void* library = HBA_GetAdapterLibrary(index, path);
    // Diagnostics of the lookups are not shown to anyone.
    char message[256] = {};
    int lookupFailed = 0;

    if (findVendorAttributesEntry(name, path, library, message, lookupFailed) == 1) {
        // The entry exists but its lookup failed: the vendor attributes stay as they were.
        if (lookupFailed != 0)
            return;
        const HBA_HANDLE handle = HBA_OpenAdapter(name);
        if (handle == 0)
            return;
        readVendorAttributesByHandle(nodeWWN_, vendorSpecificId, pciBus, pciFunction, pciDomain,
                                     message, handle);
        HBA_CloseAdapter(handle);
        return;
    }

    // The vendor library may be one of the registered ones: it is mapped only once.
    HBA_FreeLibrary();
    // Runs with no HBA API library mapped, so the vendor library is not mapped twice.
    readVendorAttributesDirect(nodeWWN_, name, vendorSpecificId, pciBus, pciFunction, pciDomain,
                               message);
    // Restores the loaded state that HBA_FreeLibrary ended above.
    HBA_LoadLibrary();
}

std::string FcHbaAdapter::getNodeWWNString() const
{
    return wwnToString(nodeWWN_);
}
