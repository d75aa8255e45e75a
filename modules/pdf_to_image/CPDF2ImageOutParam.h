#pragma once
// The PDF-to-image page's saved parameters: picture format, resolution, single pages or long
// pictures and their direction, and where the output goes, kept in section "PDF2IMAGE" of
// "config.ini" in the data folder's "module-pdf2image/".
// Owned by the feature's controller; UI thread. Missions copy what they need when made.

#include <cstdint>
#include <string>

#include "ModuleSettingsFile.h"

class CPDF2ImageOutParam : public CFileIni {
public:
    // Defaults, the module folder made when missing, and the file bound (created empty when
    // missing). Without a data folder nothing is bound: Load keeps the defaults, Save writes
    // nothing.
    CPDF2ImageOutParam();

    // Reads the keys (a missing or empty one keeps the current value), then resets out-of-range
    // numbers to their defaults.
    void Load();
    // Writes picfmt, outputdpi, islongpic, longpicdirection, outputdir and outputType; write
    // failures are not reported.
    void Save();

    // The data folder + "module-pdf2image/"; empty when the data folder is unknown.
    static std::wstring GetModuleDir();
    // Creates the module folder when it is missing; a failure is ignored.
    static void EnsureModuleDir();

    std::wstring outputdir;          // the custom output folder, with a trailing separator
    int32_t outputType = 0;          // 0 next to each source, 1 into outputdir
    int32_t picfmt = 0;              // 0 JPG, 1 PNG, 2 BMP
    int32_t outputdpi = 192;         // rendering resolution; the page offers 48, 96, 192, 288, 384
    int32_t islongpic = 0;           // 1 joins each PDF's pages into long pictures
    int32_t longpicdirection = 2;    // 1 pages side by side, 2 one below the other

    static const SettingsKey<CPDF2ImageOutParam> kKeys[];
    static const OutParamRange<CPDF2ImageOutParam> kRanges[];

    static constexpr const wchar_t* kSection = L"PDF2IMAGE";
    static constexpr const wchar_t* kModuleFolder = L"module-pdf2image";
    static constexpr const wchar_t* kFileName = L"config.ini";
};
