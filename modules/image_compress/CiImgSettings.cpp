/*
 * Builds the default choices and turns a format name into a consistent set of format fields. The
 * format is held twice, as a table entry and as separate id, extension and name, and
 * ParseOutputFormat copies the entry into the others on success.
 */
#include "CiImgSettings.h"

#include <cmath>

#include "AsciiCase.h"
#include "ModuleSettingsFile.h"

ImageFormatEntry KeepFormatEntry() {
    ImageFormatEntry entry;
    entry.id = CImgPresets::kNoFormatId;
    entry.ext = L"keepfmt";
    entry.NAME = L"keepfmt";
    entry.readable = 1;
    entry.writable = 1;
    return entry;
}

CiImgSettings::CiImgSettings() : format(KeepFormatEntry()), dir(DefaultOutputFolder()) {}

int RatioPercent(double ratio) { return static_cast<int>(std::lround(ratio * 100.0)); }

void ParseOutputFormat(CiImgSettings& settings, const SStringW& name) {
    const std::wstring lower = AsciiLower(name.str());
    // -1 means no match; "jpg" and "jpeg" share id 32, so both end up with the table's one
    // extension.
    int id = -1;
    if (lower == L"bmp") id = 6;
    if (lower == L"png") id = 62;
    if (lower == L"jpg" || lower == L"jpeg") id = 32;
    if (lower == L"keepfmt") {
        settings.format = KeepFormatEntry();
    } else if (id != -1) {
        settings.format = CImgPresets::Instance().FindFormat(id);
    } else {
        // After "png", an unknown "gif" leaves the texts at png but clears the ids and flags.
        settings.format.id = CImgPresets::kNoFormatId;
        settings.format.readable = 0;
        settings.format.writable = 0;
        settings.formatId = CImgPresets::kNoFormatId;
        return;
    }
    settings.formatId = settings.format.id;
    settings.formatExt = settings.format.ext;
    settings.formatName = settings.format.NAME;
}
