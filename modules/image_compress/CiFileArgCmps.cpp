/*
 * Moves the image compression settings between their file, the stored copy and the working copy,
 * and turns the working copy into conversion parameters. Load fills stored alone and Save writes
 * stored alone, while the setters compare against working and then copy the whole of working over
 * stored. Loaded values therefore outlast the first change only if the caller has brought them
 * into working before it. MakeConvertParam reads working, so it needs no save first.
 */
#include "CiFileArgCmps.h"

#include <cwchar>

#include "GlobalSetting.h"
#include "ModuleSettingsFile.h"
#include "WideFormat.h"

namespace {

// A stored "filesize": a 64-bit decimal truncated to 32 bits; a text that is no number gives 0.
uint32_t ParseFileSize(const std::wstring& text) {
    // Keeps the low 32 bits: 4294967295 comes back whole, 4294967296 gives 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::wcstoll(text.c_str(), nullptr, 10)));
}

}  // namespace

void CiFileArgCmps::Load() {
    // Starting from the defaults drops values of an earlier load and leaves a full set when no
    // file is bound.
    stored = CiImgSettings();
    section = kSection;
    if (!GetFilePath().empty()) {
        CiImgSettings& s = stored;
        s.dir = GetString(L"dir", s.dir.str());
        s.formatExt = GetString(L"format", s.formatExt.str());
        s.outputType = GetInt(L"outputType", s.outputType);
        s.mode = GetInt(L"mode", s.mode);
        s.fastQuality = GetInt(L"fast_quality", s.fastQuality);
        s.ratioQuality = GetInt(L"ratio_quality", s.ratioQuality);
        // The file holds a whole percentage: a stored 29 becomes 0.29, and the default 1.0 goes in
        // as 100.
        s.ratioSize = GetInt(L"ratio_size", RatioPercent(s.ratioSize)) / 100.0;
        s.pixelWidth = GetInt(L"pixel_width", s.pixelWidth);
        s.pixelHeight = GetInt(L"pixel_height", s.pixelHeight);
        // Read as text because sizes above 2147483647 do not fit an int; Save writes it with %u to
        // match.
        const std::wstring fileSize = GetString(L"filesize", L"");
        if (!fileSize.empty()) s.fileSize = ParseFileSize(fileSize);
    }
    // An unrecognised stored format converts like "keepfmt" and keeps its stored text.
    for (const ImageFormatEntry& entry : CImgPresets::Instance().GetWritableFormats()) {
        if (entry.ext == stored.formatExt) {
            stored.formatId = entry.id;
            stored.formatName = entry.NAME;
            stored.format.readable = entry.readable;
            stored.format.writable = entry.writable;
            break;
        }
    }
    // Keeps the nested entry in step with the separate id, extension and name, also when no table
    // entry matched.
    stored.format.id = stored.formatId;
    stored.format.ext = stored.formatExt;
    stored.format.NAME = stored.formatName;
}

bool CiFileArgCmps::Save() {
    if (GetFilePath().empty()) return false;
    section = kSection;
    WriteSettingsText(*this, L"dir", stored.dir.str());
    (void)SetInt(L"outputType", stored.outputType);
    WriteSettingsText(*this, L"format", stored.formatExt.str());
    (void)SetInt(L"mode", stored.mode);
    (void)SetInt(L"fast_quality", stored.fastQuality);
    (void)SetInt(L"ratio_quality", stored.ratioQuality);
    (void)SetInt(L"ratio_size", RatioPercent(stored.ratioSize));
    (void)SetInt(L"pixel_width", stored.pixelWidth);
    (void)SetInt(L"pixel_height", stored.pixelHeight);
    WriteSettingsText(*this, L"filesize", win32::FormatW(L"%u", stored.fileSize));
    return true;
}

ImgConvertParam CiFileArgCmps::MakeConvertParam() const {
    ImgConvertParam param;
    param.formatName = working.formatName;
    param.formatId = working.formatId;
    // A mode sets its own fields and leaves the rest at defaults that switch them off, such as
    // width -1 or targetSize 0.
    switch (working.mode) {
    case 1:
        param.percent = RatioPercent(working.ratioSize);
        param.quality = 35;
        break;
    case 2:
        param.width = working.pixelWidth;
        param.height = working.pixelHeight;
        param.quality = 35;
        break;
    case 3:
        param.targetSize = working.fileSize;
        param.quality = 35;
        break;
    // Mode 0 and any unknown mode: quality is 35 for fastQuality 0, 21 for 1 and 49 for 2.
    default: {
        const double factor = working.fastQuality == 1 ? 0.3 : working.fastQuality == 2 ? 0.7 : 0.5;
        param.quality = static_cast<int>(factor * 70);
        break;
    }
    }
    param.outputDir = working.dir;
    param.outputDirType = working.outputType != 0 ? 2 : 1;
    param.createSubFolder = GlobalSetting::Instance().doneCreatDir.load();
    return param;
}

int CiFileArgCmps::SetRatioQuality(int value) { return Change(&CiImgSettings::ratioQuality, value); }
int CiFileArgCmps::SetPixelWidth(int value) { return Change(&CiImgSettings::pixelWidth, value); }
int CiFileArgCmps::SetPixelHeight(int value) { return Change(&CiImgSettings::pixelHeight, value); }
int CiFileArgCmps::SetFileSize(uint32_t value) { return Change(&CiImgSettings::fileSize, value); }

int CiFileArgCmps::SetRatioSize(double value) {
    // Compared as whole percentages, the precision of the file: 0.291 after 0.29 counts as
    // unchanged and is not kept.
    if (RatioPercent(value) == RatioPercent(working.ratioSize)) return 1;
    working.ratioSize = value;
    stored = working;
    return 0;
}

int CiFileArgCmps::SetFormat(const SStringW& extension) {
    ParseOutputFormat(working, extension);
    stored = working;
    return 0;
}

// Asks the ini base class, not stored or working, so a setter's change does not show here before
// Save.
SStringW CiFileArgCmps::GetStringValue(const SStringW& key, const SStringW& def) const {
    return SStringW(GetString(key.str(), def.str()));
}
