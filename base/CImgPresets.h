#pragma once
// The image-compression presets shared by the image pages: the titles of the compression modes
// and quick levels, and the image format table.
// One per process, made on first use by Instance(); constant once made, so any thread may read it.

#include <map>
#include <vector>

#include "SString.h"

// One format of the image engine under its format id.
struct ImageFormatEntry {
    int id = 0;
    SStringW ext;   // lower-case extension without the dot
    SStringW NAME;  // ext in upper case: display and engine name
    int readable = 0;
    int writable = 0;
};

// An entry whose NAME is `ext` upper-cased with ASCII rules, so the locale cannot change it.
ImageFormatEntry MakeImageFormatEntry(int id, const wchar_t* ext, bool readable, bool writable);

class CImgPresets {
public:
    // Id of "no format in the table", one past the last id.
    static constexpr int kNoFormatId = 92;

    // The process-wide presets; creation is safe against a first call from two threads.
    static CImgPresets& Instance();

    CImgPresets(const CImgPresets&) = delete;
    CImgPresets& operator=(const CImgPresets&) = delete;

    // The 83 formats in ascending id order.
    const std::vector<ImageFormatEntry>& GetFormatTable() const;
    // A copy of the entry with `id`; id kNoFormatId, empty texts and both flags 0 when missing.
    ImageFormatEntry FindFormat(int id) const;
    std::vector<ImageFormatEntry> GetReadableFormats() const;
    std::vector<ImageFormatEntry> GetWritableFormats() const;
    // Every readable extension mapped to itself: the set of accepted input extensions.
    void GetReadableFormatMap(std::map<SStringW, SStringW>& out) const;

    // Quick level -> title: 0 translated "普通压缩", 1 "极限压缩", 2 "保证画质".
    const std::map<int, SStringW> levelTitles;
    // Mode -> title: 0 quick, 1 ratio, 2 pixel size, 3 target size.
    const std::map<int, SStringW> modeTitles;

private:
    CImgPresets();

    // Built in the constructor, which the static in Instance() runs exactly once.
    std::vector<ImageFormatEntry> m_formatTable;
};
