/*
 * Holds one port's attributes and statistics as copied from HBA API structures, and turns WWNs,
 * port types, states and speed bit masks into display text. fillFromAttributes replaces every
 * attribute at once, while updateStatistics merges counters, so counters a library does not
 * support keep their earlier or sample values. setSampleValues fills a port with fixed values
 * without any library.
 */
#include "FcHbaPort.h"

#include <cstdio>
#include <cstring>

namespace {

// A counter the library does not support reads as all bits set, which is -1 as a signed 64-bit
// value.
constexpr int64_t kNotSupported = -1;

}  // namespace

std::string wwnToString(const HBA_WWN& wwn)
{
    // Eight two-digit bytes and seven colons make 23 characters, which fit here with their NUL.
    char text[32];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", wwn.wwn[0],
                  wwn.wwn[1], wwn.wwn[2], wwn.wwn[3], wwn.wwn[4], wwn.wwn[5], wwn.wwn[6], wwn.wwn[7]);
    return text;
}

// Defaults before any read: type and state are 1, which the text getters show as "Unknown", names
// are "Undefined", and WWNs and counters are zero.
FcHbaPort::FcHbaPort()
    : portWWN_{},
      portFcId_(0),
      portType_(1),
      portState_(1),
      portSymbolicName_("Undefined"),
      osDeviceName_("Undefined"),
      portSupportedSpeed_(0),
      portSpeed_(0),
      portMaxFrameSize_(0),
      fabricName_{},
      portIndex_(0),
      activeFc4Types_{},
      supportedFc4Types_{},
      counters_{}
{
}

void FcHbaPort::fillFromAttributes(const HBA_PORTATTRIBUTES& attributes, HBA_UINT32 portIndex)
{
    portWWN_ = attributes.PortWWN;
    fabricName_ = attributes.FabricName;
    portFcId_ = attributes.PortFcId;
    portType_ = attributes.PortType;
    portState_ = attributes.PortState;
    // fieldText stops at the field's end, so a library name without a NUL still yields a bounded
    // string.
    portSymbolicName_ = fieldText(attributes.PortSymbolicName);
    osDeviceName_ = fieldText(attributes.OSDeviceName);
    portSupportedSpeed_ = attributes.PortSupportedSpeed;
    portSpeed_ = attributes.PortSpeed;
    portMaxFrameSize_ = attributes.PortMaxFrameSize;
    portIndex_ = portIndex;
    std::memcpy(activeFc4Types_, attributes.PortActiveFc4Types.bits, sizeof(activeFc4Types_));
    std::memcpy(supportedFc4Types_, attributes.PortSupportedFc4Types.bits, sizeof(supportedFc4Types_));
}

void FcHbaPort::updateStatistics(const HBA_PORTSTATISTICS& statistics)
{
    // This array's order must match the counters_ slots the getters read: index 0 is
    // SecondsSinceLastReset and index 14 is InvalidCRCCount.
    const HBA_INT64 values[kCounters] = {
        statistics.SecondsSinceLastReset, statistics.TxFrames, statistics.TxWords,
        statistics.RxFrames, statistics.RxWords, statistics.LIPCount, statistics.NOSCount,
        statistics.ErrorFrames, statistics.DumpedFrames, statistics.LinkFailureCount,
        statistics.LossOfSyncCount, statistics.LossOfSignalCount,
        statistics.PrimitiveSeqProtocolErrCount, statistics.InvalidTxWordCount,
        statistics.InvalidCRCCount};
    for (int i = 0; i < kCounters; ++i) {
        // Example: a library returning TxFrames -1 leaves counters_[1] at its previous value,
        // which is zero after construction.
        if (values[i] != kNotSupported)
            counters_[i] = values[i];
    }
}

void FcHbaPort::setSampleValues(HBA_UINT32 portIndex)
{
    // Sample WWNs are eight identical bytes, and both FC-4 type masks are left as they were.
    std::memset(portWWN_.wwn, 0xFA, sizeof(portWWN_.wwn));
    std::memset(fabricName_.wwn, 0xFB, sizeof(fabricName_.wwn));
    portFcId_ = 99;
    portType_ = 5;
    portState_ = 2;
    portSymbolicName_ = "ACME FC Port";
    osDeviceName_ = "ACME OS Device";
    portSupportedSpeed_ = 4;
    portSpeed_ = 4;
    portMaxFrameSize_ = 1024;
    portIndex_ = portIndex;
    // Counters become 1 through 15, so each statistics getter returns its slot plus one.
    for (int i = 0; i < kCounters; ++i)
        counters_[i] = i + 1;
}

std::string FcHbaPort::getPortWWNString() const
{
    return wwnToString(portWWN_);
}

std::string FcHbaPort::getFabricNameString() const
{
    return wwnToString(fabricName_);
}

std::string FcHbaPort::getPortTypeString() const
{
    switch (portType_) {
    case 2: return "Other";
    case 3: return "Not Present";
    case 5: return "Fabric";
    case 6: return "Public Loop";
    case 7: return "FL Port";
    case 8: return "Fabric Port";
    case 9: return "Fabric expansion port";
    case 10: return "Generic Fabric Port";
    case 20: return "Private Loop";
    case 21: return "Point to Point";
    default: return "Unknown";
    }
}

std::string FcHbaPort::getPortStateString() const
{
    switch (portState_) {
    case 2: return "Online";
    case 3: return "Offline";
    case 4: return "Bypassed";
    case 5: return "Diagnostics Mode";
    case 6: return "Link Down";
    case 7: return "Error";
    case 8: return "Loopback";
    default: return "Unknown";
    }
}

std::string FcHbaPort::getSpeedString(HBA_UINT32 speed) const
{
    // The first bit set in this order decides; 10 GB is tested before 8 and 4.
    static const struct {
        HBA_UINT32 bit;
        const char* text;
    } speeds[] = {{0x8000, "Not Negotiated"}, {0x20, "16 GB"}, {0x4, "10 GB"}, {0x10, "8 GB"},
                  {0x8, "4 GB"}, {0x2, "2 GB"}, {0x1, "1 GB"}};
    // Example: 0x8004 yields "Not Negotiated" even though the 10 GB bit is set, and 0 matches no
    // entry and yields "Unknown".
    for (const auto& entry : speeds) {
        if ((speed & entry.bit) != 0)
            return entry.text;
    }
    return "Unknown";
}
