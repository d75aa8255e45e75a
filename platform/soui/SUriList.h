#pragma once
// Reads a "text/uri-list" (one URI a line, CRLF or LF, '#' lines are comments) as local paths.

#include <string_view>
#include <vector>

#include "SString.h"

namespace SOUI {

// The local files the list names, in order: file URIs only, percent-decoded (an absolute path
// keeps its leading "/"); other schemes, other hosts and malformed URIs are skipped.
std::vector<SStringW> FilePathsFromUriList(std::string_view uriList);

}  // namespace SOUI
