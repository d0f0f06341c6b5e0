#ifndef COMPONENT_TEXTS_H
#define COMPONENT_TEXTS_H

// What fwcomponent writes whole, as the tests expect it: on the console, in
// the component log and in the discovery report.

#include <string>

namespace testing_support {

inline const std::string kUsage =
    "RUXXXXXX.pkrun [options]\n"
    "    options\n"
    "    --------------------------\n"
    "    /f = Force the installation\n"
    "    /s = Execute silently\n"
    "    /d [path] = Perform self-discovery and output to [path]\n";

inline const std::string kSeparator = "---------------------------------------------------\n";

// How every run that read the catalogue begins.
inline const std::string kLoaded = kSeparator +
                                   "Loading references...done.\n"
                                   "Performing discovery...\n";

inline const std::string kNoAdaptersWarning = "WARNING! : No supported adapters found.\n";
inline const std::string kNoOperation = "NOTICE : No operation was done.\n";

// One fw_item element of the discovery report.
inline std::string ReportItemXml(const std::string& type, const std::string& version, const std::string& installed,
                                 const std::string& action, const std::string& duration, const std::string& shared)
{
    return "      <fw_item>\n"
           "        <type value=\"" + type + "\"/>\n"
           "        <firmware_id value=\"\"/>\n"
           "        <version value=\"" + version + "\"/>\n"
           "        <active_version value=\"" + installed + "\"/>\n"
           "        <action value=\"" + action + "\"/>\n"
           "        <duration value=\"" + duration + "\"/>\n"
           "        <message value=\"\"/>\n"
           "        <shared value=\"" + shared + "\"/>\n"
           "      </fw_item>\n";
}

// One device element with its items (ReportItemXml texts).
inline std::string ReportDeviceXml(const std::string& id, const std::string& model, const std::string& items)
{
    return "    <device>\n"
           "      <device_id value=\"" + id + "\"/>\n"
           "      <product_id value=\"" + model + "\"/>\n"
           "      <busnumber value=\"\"/>\n"
           "      <funcnumber value=\"\"/>\n" +
           items +
           "    </device>\n";
}

// The whole report with its devices (ReportDeviceXml texts).
inline std::string ReportXml(const std::string& type, const std::string& devices)
{
    return "<?xml version=\"1.0\"?>\n"
           "<vexl_rom_discovery version=\"2.0.0.0\">\n"
           "  <type value=\"" + type + "\"/>\n"
           "  <alt_name value=\"\"/>\n"
           "  <version value=\"\"/>\n"
           "  <takes_effect value=\"\"/>\n"
           "  <devices>\n" + devices + "  </devices>\n"
           "</vexl_rom_discovery>\n";
}

}  // namespace testing_support

#endif
