#ifndef REFERENCE_CATALOG_H
#define REFERENCE_CATALOG_H

#include "ComponentRecords.h"

#include <cstddef>
#include <optional>
#include <string>

struct _xmlNode;

// Bounds on what references to declared entities may expand to in the
// catalogue's attribute values, in bytes. A real field is a few dozen bytes
// and a catalogue without entities expands to less than its own size, so
// anything beyond these is a hostile or broken file: Load fails.
namespace CatalogueExpansion {

// One attribute value.
inline constexpr size_t kValueLimit = 64 * 1024;
// All values of one catalogue together: this many times the file's size...
inline constexpr size_t kFileSizeMultiple = 4;
// ...but never less than this.
inline constexpr size_t kCatalogueFloor = 1024 * 1024;

// The budget of a catalogue file of this many bytes.
size_t CatalogueLimit(size_t fileSize);

}  // namespace CatalogueExpansion

// The value of the element's attribute of that name, widened byte by byte;
// empty text when there is none (the last one wins when it repeats).
// Entity references are expanded here, not by the parser, and each byte they
// give, and each reference itself, counts against the value's limit and
// against catalogueBudget, which shrinks by what the value used; nullopt once
// either runs out.
std::optional<std::wstring> GetXmlAttribute(_xmlNode* element, const char* name, size_t& catalogueBudget);

#endif
