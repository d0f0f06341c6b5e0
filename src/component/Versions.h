#ifndef VERSIONS_H
#define VERSIONS_H

#include <string>
#include <vector>

// The pieces of one version text, split at a delimiter: "1.2.3" gives 1, 2
// and 3, "1..2" an empty piece between, "1.2." no trailing empty piece.
class VersionParts {
public:
    VersionParts(std::wstring text, wchar_t delimiter);

    // 1, 0 or -1 for this version against other. Pieces that are both all
    // digits compare as numbers of any length; others compare as text; with
    // equal pieces, the version with more pieces is the newer.
    int compare(const VersionParts& other) const;

    std::vector<std::wstring> parts() const { return pieces; }

private:
    std::vector<std::wstring> pieces;
};

// The action for CompareVersions(catalogue, installed): 1 "upgrade",
// 0 "rewrite", -1 "downgrade".
std::wstring ActionForComparison(int comparison);

#endif
