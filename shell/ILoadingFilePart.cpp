/*
 * Files each rejected path under its reason, taking no lock.
 */
#include "ILoadingFilePart.h"

void ILoadingFilePart::AddFailedFile(const std::wstring& reason, const std::wstring& path) {
    failures[reason].push_back(path);
}
