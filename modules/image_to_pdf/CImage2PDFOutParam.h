#pragma once
// The image-to-PDF page's saved parameters: re-encoding at a lower quality, a uniform page
// width, one PDF for the whole list, and where the PDF files go, kept in section "IMAGE2PDF" of
// "config.ini" in the data folder's "module-image2pdf/".
// Owned by the feature's controller; UI thread. Missions copy what they need when made.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ConvertRowList.h"
#include "ModuleSettingsFile.h"

class CImage2PDFItem;

class CImage2PDFOutParam : public CFileIni {
public:
    // Defaults, the module folder made when missing, and the file bound (created empty when
    // missing). Without a data folder nothing is bound: Load keeps the defaults, Save writes
    // nothing.
    CImage2PDFOutParam();

    // Reads the keys (a missing or empty one keeps the current value), then resets out-of-range
    // numbers to their defaults.
    void Load();
    // Writes iscompressimage, isuniformwidth, isoutputsinglepdf, outputdir and outputType;
    // write failures are not reported. itemList is never stored.
    void Save();

    // The data folder + "module-image2pdf/"; empty when the data folder is unknown.
    static std::wstring GetModuleDir();
    // Creates the module folder when it is missing; a failure is ignored.
    static void EnsureModuleDir();

    std::wstring outputdir;         // the custom output folder, with a trailing separator
    int32_t outputType = 0;         // 0 next to each (first) source image, 1 into outputdir
    int32_t iscompressimage = 0;    // 1 re-encodes the images at a lower quality first
    int32_t isuniformwidth = 0;     // 1 scales every image to the widest one's width
    int32_t isoutputsinglepdf = 0;  // 1 makes the whole list one PDF
    // The list's rows, set by the page when it initialises; borrowed, the list outlives every
    // mission. One-PDF missions take a snapshot of it (under its lock) when they start.
    const ConvertRowList<CImage2PDFItem>* itemList = nullptr;

    static const SettingsKey<CImage2PDFOutParam> kKeys[];
    static const OutParamRange<CImage2PDFOutParam> kRanges[];

    static constexpr const wchar_t* kSection = L"IMAGE2PDF";
    static constexpr const wchar_t* kModuleFolder = L"module-image2pdf";
    static constexpr const wchar_t* kFileName = L"config.ini";
};
