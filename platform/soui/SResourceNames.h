#pragma once
// How a stored file "type/name.ext" answers a resource request (type, name): both compare
// without case; the name matches the file name without its extension, or the whole file name.

#include <string>

#include "SString.h"

namespace SOUI {

bool ResourcePathMatches(const std::string& relPath, const SStringW& type, const SStringW& name);
bool ResourceFileNameMatches(const std::string& fileName, const SStringW& name);

}  // namespace SOUI
