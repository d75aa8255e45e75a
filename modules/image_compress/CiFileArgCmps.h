#pragma once
// The image compression settings file ("config_img.ini", section "IMGPARAM", in the data
// folder's "module-image/"): the stored copy that mirrors the file and the working copy the
// page edits, and the conversion parameters made from the working copy.
// Owned by the back end; UI thread.

#include <cstdint>

#include "CFileIni.h"
#include "CiImgSettings.h"
#include "ImgConvertParam.h"

class CiFileArgCmps : public CFileIni {
public:
    static constexpr const wchar_t* kSection = L"IMGPARAM";

    // stored := the file's values over the defaults.
    void Load();
    // Writes stored; false, writing nothing, when no file is bound.
    bool Save();
    ImgConvertParam MakeConvertParam() const;

    // Each changes working, then stored := working; 1 when the value was already current
    // (nothing changes), 0 after a change. SetFormat always returns 0.
    int SetRatioQuality(int value);
    int SetRatioSize(double value);
    int SetPixelWidth(int value);
    int SetPixelHeight(int value);
    int SetFileSize(uint32_t value);
    int SetFormat(const SStringW& extension);
    void SetStoredSettings(const CiImgSettings& value) { stored = value; }
    SStringW GetStringValue(const SStringW& key, const SStringW& def) const;

    CiImgSettings stored;
    CiImgSettings working;

private:
    template <class T>
    int Change(T CiImgSettings::*field, T value) {
        if (working.*field == value) return 1;
        working.*field = value;
        stored = working;
        return 0;
    }
};
