#include "CPDFOutParam.h"

#include "OutputNaming.h"
#include "PathSep.h"
#include "Profile.h"
#include "ProgramFolders.h"

const OutParamRange<CPDFOutParam> CPDFOutParam::kRanges[] = {
    {L"model", &CPDFOutParam::model, kRangeInt32, 0, 0, 1},
    {L"level", &CPDFOutParam::level, kRangeInt32, 1, 0, 2},
    {L"ratio", &CPDFOutParam::ratio, kRangeInt32, 50, 1, 100},
    {L"outputType", &CPDFOutParam::outputType, kRangeInt32, 0, 0, 1},
    {nullptr, {}, kRangeEnd, 0, 0, 0},
};

CPDFOutParam::CPDFOutParam() {
    // Without a desktop folder the default stays empty rather than naming the file-system root.
    const std::wstring desktop = GetDesktopDir().str();
    if (!desktop.empty()) outputdir = desktop + kPathSep;
    EnsureModuleDir();
    const std::wstring moduleDir = GetModuleDir();
    if (!moduleDir.empty()) SetFile(moduleDir + kFileName);
}

void CPDFOutParam::Load() {
    section = kSection;
    if (!GetFilePath().empty()) {
        outputdir = GetString(L"outputdir", outputdir);
        model = GetInt(L"model", model);
        level = GetInt(L"level", level);
        ratio = GetInt(L"ratio", ratio);
        outputType = GetInt(L"outputType", outputType);
    }
    ClampOutParamRanges(kRanges, *this);
}

void CPDFOutParam::Save() {
    section = kSection;
    if (GetFilePath().empty()) return;
    SetInt(L"model", model);
    SetInt(L"level", level);
    SetInt(L"ratio", ratio);
    // CFileIni writes numbers only; the folder goes through the profile call as it stands.
    WritePrivateProfileStringW(section.c_str(), L"outputdir", outputdir.c_str(), GetFilePath().c_str());
    SetInt(L"outputType", outputType);
}

std::wstring CPDFOutParam::GetModuleDir() {
    const std::wstring dataDir = GetDataDir().str();
    if (dataDir.empty()) return std::wstring();
    return dataDir + kModuleFolder + kPathSep;
}

void CPDFOutParam::EnsureModuleDir() {
    const std::wstring moduleDir = GetModuleDir();
    if (moduleDir.empty()) return;
    (void)CreateDirTreeStd(moduleDir);
}
