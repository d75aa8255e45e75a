#pragma once
// The PDF compression page's saved parameters: quick or custom mode, quick level, custom ratio
// and where the output goes, kept in section "PDF" of "config.ini" in the data folder's
// "module-pdf/".
// Owned by the feature's controller; UI thread. Missions copy what they need when made.

#include <cstdint>
#include <string>

#include "ModuleSettingsFile.h"

class CPDFOutParam : public CFileIni {
public:
    // Defaults, the module folder made when missing, and the file bound (created empty when
    // missing). Without a data folder nothing is bound: Load keeps the defaults, Save writes
    // nothing.
    CPDFOutParam();

    // Reads the keys (a missing or empty one keeps the current value), then resets out-of-range
    // numbers to their defaults.
    void Load();
    // Writes model, level, ratio, outputdir and outputType; write failures are not reported.
    void Save();

    // The data folder + "module-pdf/"; empty when the data folder is unknown.
    static std::wstring GetModuleDir();
    // Creates the module folder when it is missing; a failure is ignored.
    static void EnsureModuleDir();

    std::wstring outputdir;  // the custom output folder, with a trailing separator
    int32_t outputType = 0;  // 0 next to each source, 1 into outputdir
    int32_t model = 0;       // 0 quick (level), 1 custom (ratio)
    int32_t level = 1;       // quick level 0, 1 or 2
    int32_t ratio = 50;      // custom ratio; the page offers 10 to 100 in steps of 10

    static const SettingsKey<CPDFOutParam> kKeys[];
    static const OutParamRange<CPDFOutParam> kRanges[];

    static constexpr const wchar_t* kSection = L"PDF";
    static constexpr const wchar_t* kModuleFolder = L"module-pdf";
    static constexpr const wchar_t* kFileName = L"config.ini";
};
