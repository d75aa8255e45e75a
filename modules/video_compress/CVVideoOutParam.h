#pragma once
// The video compression page's saved parameters: where the output goes, the speed and quality
// mode and the compression percentage for new rows, and the output container, kept in section
// "PUBLIC" of "config.ini" in the data folder's "module-video/".
// Owned by the feature's controller; UI thread. Missions copy what they need when made.

#include <cstdint>
#include <string>

#include "ModuleSettingsFile.h"

class CVVideoOutParam : public CFileIni {
public:
    // Defaults, the module folder made when missing, and the file bound (created empty when
    // missing). Without a data folder nothing is bound: Load keeps the defaults, Save writes
    // nothing.
    CVVideoOutParam();

    // Reads the keys (a missing or empty one keeps the current value), then resets out-of-range
    // numbers to their defaults; an OutputFormat other than 0 or 2 becomes 2.
    void Load();
    // Writes outdir, outputType, compresslevel, compresspercent and OutputFormat; write failures
    // are not reported.
    void Save();

    // The data folder + "module-video/"; empty when the data folder is unknown.
    static std::wstring GetVideoModuleDir();
    // Creates the module folder when it is missing; a failure is ignored.
    static void EnsureVideoModuleDir();

    std::wstring outdir;           // the custom output folder, with a trailing separator
    int32_t outputType = 0;        // 0 beside each source, 1 into outdir
    int32_t compresslevel = 1;     // new rows: 0 speed first, 1 balanced, 2 quality first
    int32_t compresspercent = 60;  // new rows' share of the source bit rate; the page offers 10 to 100
    int32_t OutputFormat = 2;      // 0 always MP4, 2 keep the source container when writable

    static const SettingsKey<CVVideoOutParam> kKeys[];
    static const OutParamRange<CVVideoOutParam> kRanges[];

    static constexpr int32_t kAlwaysMp4 = 0;
    static constexpr int32_t kKeepFormat = 2;

    static constexpr const wchar_t* kSection = L"PUBLIC";
    static constexpr const wchar_t* kModuleFolder = L"module-video";
    static constexpr const wchar_t* kFileName = L"config.ini";
};
