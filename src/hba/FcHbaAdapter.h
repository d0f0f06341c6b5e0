#ifndef FCHBA_ADAPTER_H
#define FCHBA_ADAPTER_H

#include "FcHbaPort.h"
#include "HbaApiTypes.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One adapter of the HBA API adapter table, read once when the enumerator
// hands it out. Destroying one unloads every HBA API library of the process.
class FcHbaAdapter {
public:
    FcHbaAdapter();
    virtual ~FcHbaAdapter();
    FcHbaAdapter(const FcHbaAdapter&) = delete;
    FcHbaAdapter& operator=(const FcHbaAdapter&) = delete;

    // Reads name, attributes, ports and statistics under the adapter's mutex;
    // 0 when every call succeeded, else 1.
    int refresh();
    // Replaces the vendor-specific word and fills the PCI location through
    // the vendors' extension; silent on failure.
    void readVendorAttributes();
    static void trimAttributes(HBA_ADAPTERATTRIBUTES& attributes);

    std::string getNodeWWNString() const;
    std::string getName() const { return name_; }
    std::string getManufacturer() const { return manufacturer_; }
    std::string getSerialNumber() const { return serialNumber_; }
    std::string getModel() const { return model_; }
    std::string getModelDescription() const { return modelDescription_; }
    HBA_WWN getNodeWWN() const { return nodeWWN_; }
    std::string getNodeSymbolicName() const { return nodeSymbolicName_; }
    std::string getHardwareVersion() const { return hardwareVersion_; }
    std::string getDriverVersion() const { return driverVersion_; }
    std::string getOptionROMVersion() const { return optionROMVersion_; }
    std::string getFirmwareVersion() const { return firmwareVersion_; }
    HBA_UINT32 getNumberOfPorts() const { return numberOfPorts_; }
    std::string getDriverName() const { return driverName_; }
    HBA_UINT32 getVendorSpecificId() const { return vendorSpecificId; }
    HBA_UINT8 getPciBus() const { return pciBus; }
    HBA_UINT8 getPciFunction() const { return pciFunction; }
    HBA_UINT8 getPciDomain() const { return pciDomain; }

    // Position in the HBA API adapter table, set by the enumerator.
    HBA_UINT32 index;
    // One value per port whose attributes were read, in port order.
    std::vector<FcHbaPort> ports;

    // Low 16 bits subsystem vendor ID, high 16 bits subsystem device ID once
    // the vendor extension has answered; the standard VendorSpecificID before.
    HBA_UINT32 vendorSpecificId;
    HBA_UINT8 pciBus;
    HBA_UINT8 pciFunction;
    HBA_UINT8 pciDomain;

private:
    void storeAttributes(const HBA_ADAPTERATTRIBUTES& attributes);
    int readPorts(HBA_HANDLE handle);

    std::string name_;
    std::string manufacturer_;
    std::string serialNumber_;
    std::string model_;
    std::string modelDescription_;
    HBA_WWN nodeWWN_;
    std::string nodeSymbolicName_;
    std::string hardwareVersion_;
    std::string driverVersion_;
    std::string optionROMVersion_;
    std::string firmwareVersion_;
    HBA_UINT32 numberOfPorts_;
    std::string driverName_;
    std::mutex mutex_;
};

// In place: drops trailing blanks and non-printing bytes (never the first
// character) and folds each run of spaces into one. Never reads past size.
void trimAttributeString(char* text, size_t size);

template <size_t N>
void trimAttributeString(char (&text)[N])
{
    trimAttributeString(text, N);
}

#endif
