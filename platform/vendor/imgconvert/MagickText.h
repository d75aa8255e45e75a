#pragma once
// ImageMagick's messages as the converter hands them on: short, and never naming a path.

#include <string>

// The reason of an ImageMagick message: without the client name, quoted names ("`...'"), the
// source location (" @ ...") and any occurrence of `path`; `fallback` when nothing is left.
std::string CleanMagickReason(const std::string& message, const std::string& path, const std::string& fallback);
// True for a read warning that means pixels are missing (a truncated file); stray bytes and
// other harmless warnings are false.
bool IsDamagingReadWarning(const std::string& message);
