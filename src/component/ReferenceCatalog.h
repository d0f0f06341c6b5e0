#ifndef REFERENCE_CATALOG_H
#define REFERENCE_CATALOG_H

#include "ComponentRecords.h"

#include <cstddef>
#include <optional>
#include <string>

struct _xmlNode;

// Bounds on what references to declared entities may expand to in the
// catalogue's attribute values. A real field is a few dozen bytes and a
// catalogue without entities expands to less than its own size, so anything
// beyond these is a hostile or broken file: Load fails.
namespace CatalogueExpansion {

// The bytes of one attribute value.
inline constexpr size_t kValueLimit = 64 * 1024;
// All values of one catalogue together, in bytes, and again in the entity
// references their expansion passes through (references to empty text give
// no bytes but cost work): this many times the file's size...
inline constexpr size_t kFileSizeMultiple = 4;
// ...but never less than this.
inline constexpr size_t kCatalogueFloor = 1024 * 1024;

// The limit of a catalogue file of this many bytes.
size_t CatalogueLimit(size_t fileSize);

// What the values of one catalogue may still use; exceeded says which limit a
// value ran into when it did not fit.
struct Budget {
    enum class Limit { None, ValueBytes, CatalogueBytes, CatalogueReferences };

    size_t bytes;
    size_t references;
    Limit exceeded = Limit::None;
};

}  // namespace CatalogueExpansion

// The value of the element's attribute of that name, widened byte by byte;
// empty text when there is none (the last one wins when it repeats).
// Entity references are expanded here, not by the parser: the value may take
// up to kValueLimit bytes, and what it takes comes off catalogue, as does each
// reference it passes through; nullopt (with catalogue.exceeded set) once a
// limit is passed.
std::optional<std::wstring> GetXmlAttribute(_xmlNode* element, const char* name,
                                            CatalogueExpansion::Budget& catalogue);

#endif
