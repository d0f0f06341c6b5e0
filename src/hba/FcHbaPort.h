/*
 * Declares a port value type whose attributes come from HBA_PORTATTRIBUTES and whose fifteen
 * statistics counters live in one array read by fixed-index getters. It also declares two helpers
 * for library text: wwnToString formats a WWN, and fieldText reads a fixed-width field that may
 * lack a NUL.
 */
#ifndef FCHBA_PORT_H
#define FCHBA_PORT_H

#include "HbaApiTypes.h"

#include <cstdint>
#include <string>

// One port of an adapter: its attributes and statistics as last read.
class FcHbaPort {
public:
    FcHbaPort();
    virtual ~FcHbaPort() = default;
    // Copying is member-wise, so a copy is an independent snapshot of one read.
    FcHbaPort(const FcHbaPort&) = default;
    FcHbaPort& operator=(const FcHbaPort&) = default;

    // Overwrites every attribute field and the stored index, but leaves the counters untouched.
    void fillFromAttributes(const HBA_PORTATTRIBUTES& attributes, HBA_UINT32 portIndex);
    // A counter with all bits set is not supported and keeps its value.
    void updateStatistics(const HBA_PORTSTATISTICS& statistics);
    void setSampleValues(HBA_UINT32 portIndex);

    HBA_WWN getPortWWN() const { return portWWN_; }
    HBA_UINT32 getPortFcId() const { return portFcId_; }
    HBA_UINT32 getPortType() const { return portType_; }
    HBA_UINT32 getPortState() const { return portState_; }
    std::string getPortSymbolicName() const { return portSymbolicName_; }
    std::string getOSDeviceName() const { return osDeviceName_; }
    // Only the low 16 bits of the index.
    uint16_t getPortIndex() const { return static_cast<uint16_t>(portIndex_); }
    HBA_UINT32 getPortSupportedSpeed() const { return portSupportedSpeed_; }
    HBA_UINT32 getPortSpeed() const { return portSpeed_; }
    HBA_UINT32 getPortMaxFrameSize() const { return portMaxFrameSize_; }
    HBA_WWN getFabricName() const { return fabricName_; }

    // Each getter's index must agree with the order in which updateStatistics packs
    // HBA_PORTSTATISTICS into the array.
    int64_t getSecondsSinceLastReset() const { return counters_[0]; }
    int64_t getTxFrames() const { return counters_[1]; }
    int64_t getTxWords() const { return counters_[2]; }
    int64_t getRxFrames() const { return counters_[3]; }
    int64_t getRxWords() const { return counters_[4]; }
    int64_t getLIPCount() const { return counters_[5]; }
    int64_t getNOSCount() const { return counters_[6]; }
    int64_t getErrorFrames() const { return counters_[7]; }
    int64_t getDumpedFrames() const { return counters_[8]; }
    int64_t getLinkFailureCount() const { return counters_[9]; }
    int64_t getLossOfSyncCount() const { return counters_[10]; }
    int64_t getLossOfSignalCount() const { return counters_[11]; }
    int64_t getPrimitiveSeqProtocolErrCount() const { return counters_[12]; }
    int64_t getInvalidTxWordCount() const { return counters_[13]; }
    int64_t getInvalidCRCCount() const { return counters_[14]; }

    std::string getPortWWNString() const;
    std::string getFabricNameString() const;
    std::string getPortTypeString() const;
    std::string getPortStateString() const;
    std::string getSpeedString(HBA_UINT32 speed) const;

private:
    // Changing this count means changing the values array in updateStatistics and the getters
    // together.
    static constexpr int kCounters = 15;

    HBA_WWN portWWN_;
    HBA_UINT32 portFcId_;
    HBA_UINT32 portType_;
    HBA_UINT32 portState_;
    std::string portSymbolicName_;
    std::string osDeviceName_;
    HBA_UINT32 portSupportedSpeed_;
    HBA_UINT32 portSpeed_;
    HBA_UINT32 portMaxFrameSize_;
    HBA_WWN fabricName_;
    HBA_UINT32 portIndex_;
    // These hold the raw FC-4 type bit masks, 32 bytes each, copied byte for byte from the
    // library's attributes.
    HBA_UINT8 activeFc4Types_[32];
    HBA_UINT8 supportedFc4Types_[32];
    int64_t counters_[kCounters];
};

// "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", byte 0 first.
std::string wwnToString(const HBA_WWN& wwn);

// A fixed-width library text up to its NUL, never past its field.
template <size_t N>
std::string fieldText(const char (&field)[N])
{
    // Example: for a char[4] holding "ABCD" with no NUL, the loop stops at length 4 and returns
    // "ABCD"; for "AB\0D" it returns "AB".
    size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return std::string(field, length);
}

#endif
