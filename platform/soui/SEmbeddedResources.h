#pragma once
// The table of files embedded from resources/ at build time (generated source). Paths are
// relative to resources/ with '/' ("layout/xml_tip.xml"), sorted; the table ends with a null
// entry.

#include <cstddef>

namespace SOUI {

struct EmbeddedResource {
    const char* path;
    const unsigned char* data;
    size_t size;
};

extern const EmbeddedResource kEmbeddedResources[];
extern const size_t kEmbeddedResourceCount;

}  // namespace SOUI
