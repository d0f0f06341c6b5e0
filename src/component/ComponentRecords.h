#ifndef COMPONENT_RECORDS_H
#define COMPONENT_RECORDS_H

#include <string>
#include <vector>

// Plain value records that carry the run's data from reference.xml to the
// decision and the discovery report. Texts are wide; sequences own their
// elements by value.

// One supported device of the catalogue.
struct ReferenceDevice {
    std::wstring type;
    std::wstring device_id;
    std::wstring model;
    std::wstring firmware;
    std::wstring bios;
    std::wstring boot;
    std::wstring duration;
    // 2 for every new entry; 0 once a "bios" element gives empty text, and it stays 0.
    int biosKind = 2;
};

// The contents of reference.xml.
struct ReferenceCatalog {
    // Reads reference.xml from the working directory; false when it is missing,
    // not a regular file, unreadable, not well-formed XML, or its entity
    // references expand beyond the bounds of CatalogueExpansion
    // (ReferenceCatalog.h), and then failure (when given) says so: the path
    // and the reason, one line without its newline. Appends to devices.
    bool Load(std::string* failure = nullptr);

    std::wstring discovery_app_path;
    std::wstring installer_app_path;
    std::vector<ReferenceDevice> devices;
};

struct OsInfo {
    std::wstring name;
    std::wstring spare;
};

// One flashable image of an adapter.
struct FwItem {
    std::wstring type;
    std::wstring firmware_id;
    std::wstring version;
    std::wstring active_version;
    std::wstring action;
    std::wstring duration;
    std::wstring message;
    std::wstring shared;
};

// One adapter that matched a catalogue entry.
struct DiscoveredDevice {
    std::wstring device_id;
    std::wstring product_id;
    std::wstring busnumber;
    std::wstring devnumber;
    std::wstring funcnumber;
    std::vector<FwItem> fwItems;
};

// What discovery and matching found.
struct DiscoveryReport {
    OsInfo os;
    std::wstring type;
    std::wstring alt_name;
    std::wstring version;
    std::wstring takes_effect;
    std::vector<DiscoveredDevice> devices;
};

#endif
