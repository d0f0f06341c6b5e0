#ifndef DISCOVERY_REPORT_H
#define DISCOVERY_REPORT_H

#include "ComponentRecords.h"
#include "ReportFile.h"

#include <string>

// Writes the report as an XML document to path, replacing a file there only
// with a whole report (see ReportFile.h for what is replaced, written in
// place, written through or refused, and what a signal does); false when it
// was not written, with failure (when given) set to "<path>: <reason>".
bool WriteDiscoveryReport(const DiscoveryReport& report, const std::string& path, ReportFileCalls& calls,
                          std::string* failure = nullptr);

#endif
