#pragma once
// How a feature's settings file is kept: a folder of its own inside the program's data folder,
// one section, and a table of keys read and written in one order, then checked against the
// feature's range table. Shared by every feature's settings class (each derives from CFileIni)
// so that folders, reads and writes work one way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "CFileIni.h"
#include "OutParamRange.h"

// One stored key: a 32-bit integer kept as decimal text, or a text kept as it stands.
template <class Settings>
struct SettingsKey {
    const wchar_t* key;
    std::variant<int32_t Settings::*, std::wstring Settings::*> field;
};

// The data folder + folder + "/"; empty when the data folder is unknown.
std::wstring ModuleSettingsDir(std::wstring_view folder);
// Creates that folder (and a missing data folder above it) when it is missing; a failure is
// ignored: the settings then keep their defaults and saves write nothing.
void EnsureModuleSettingsDir(std::wstring_view folder);
// Makes sure the folder exists and binds `ini` to fileName in it, creating the file empty when
// it is missing (mode 0600). Without a data folder nothing is bound.
void BindModuleSettingsFile(CFileIni& ini, std::wstring_view folder, std::wstring_view fileName);
// The desktop folder with a trailing separator; empty when the desktop cannot be determined,
// rather than naming the file-system root.
std::wstring DefaultOutputFolder();
// Writes a text value in the current section; CFileIni writes numbers only. A failure is not
// reported.
void WriteSettingsText(const CFileIni& ini, const std::wstring& key, const std::wstring& text);

// Selects the section and reads every key (a missing or empty value keeps the field; a number
// that is not one reads as 0), then resets each field outside its range row to the row's
// default. Without a bound file only the range check runs.
template <class Settings, size_t N>
void LoadSettingsKeys(Settings& settings, const wchar_t* section, const SettingsKey<Settings> (&keys)[N],
                      const OutParamRange<Settings>* ranges) {
    settings.section = section;
    if (!settings.GetFilePath().empty()) {
        for (const auto& k : keys) {
            if (const auto* number = std::get_if<int32_t Settings::*>(&k.field)) {
                settings.*(*number) = settings.GetInt(k.key, settings.*(*number));
            } else if (const auto* text = std::get_if<std::wstring Settings::*>(&k.field)) {
                settings.*(*text) = settings.GetString(k.key, settings.*(*text));
            }
        }
    }
    ClampOutParamRanges(ranges, settings);
}

// Selects the section and writes every key in table order; write failures are not reported.
// Without a bound file nothing is written.
template <class Settings, size_t N>
void SaveSettingsKeys(Settings& settings, const wchar_t* section, const SettingsKey<Settings> (&keys)[N]) {
    settings.section = section;
    if (settings.GetFilePath().empty()) return;
    for (const auto& k : keys) {
        if (const auto* number = std::get_if<int32_t Settings::*>(&k.field)) {
            (void)settings.SetInt(k.key, settings.*(*number));
        } else if (const auto* text = std::get_if<std::wstring Settings::*>(&k.field)) {
            WriteSettingsText(settings, k.key, settings.*(*text));
        }
    }
}
