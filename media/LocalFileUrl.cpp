/*
 * Resolves a path through std::filesystem, whose error-code overload reports failure instead of
 * throwing.
 */
#include "LocalFileUrl.h"

#include <filesystem>
#include <system_error>

std::string LocalFileUrl(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}
