#pragma once

// Internal to platform/text: the installed faces as fontconfig lists them, shared by the catalog
// and font resolution.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

struct FaceRecord {
    std::vector<std::string> families; // The first is the face's own family.
    std::string postScriptName;
    std::string fullName;
    double weight = 400; // OpenType scale.
    bool italic = false;
    bool condensed = false;

    bool hasFamily(std::string_view family) const;
};

// Sorted as FontCatalog::fontNames promises; a new list after each configuration change.
std::shared_ptr<const std::vector<FaceRecord>> installedFaces();
bool equalIgnoringCase(std::string_view a, std::string_view b);

} // namespace zephra
