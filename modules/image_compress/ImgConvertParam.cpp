/*
 * Fills in the defaults that need a translation or the desktop folder, and works out the folder
 * that the output goes to.
 */
#include "ImgConvertParam.h"

#include "IFoundationUi.h"
#include "PathSep.h"
#include "ProgramFolders.h"

ImgConvertParam::ImgConvertParam()
    : dpiLabel(FoundationUi().Translate(L"不调整", L"text")), outputDir(GetDesktopDir()) {}

SStringW ImgConvertParam::GetOutputDir() const {
    if (!createSubFolder) return outputDir;
    const std::wstring& dir = outputDir.str();
    // Avoids a doubled separator, so "a" and "a/" lead to the same sub-folder where "/" is the
    // separator.
    if (!dir.empty() && dir.back() == kPathSep) return SStringW(dir + kProductSubFolder);
    return SStringW(dir + kPathSepStr + kProductSubFolder);
}
