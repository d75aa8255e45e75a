#pragma once
// Checks that every feature's settings class must pass, written once: its file in a module
// folder of the data folder (readable by the user alone), defaults, reading its keys from tables of stored lines, a save and
// load round trip, the output folder read as text, the silent fallback when the module folder
// cannot be made, and an unknown desktop. Header only; each settings test passes its class's
// spec and its own tables, and pins its range rows with RangeTableCheck.h.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "IniBytes.h"
#include "ProgramFolders.h"
#include "RangeTableCheck.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "Utf.h"

namespace testing_support {

template <class Settings>
struct StoredInt {
    const wchar_t* key;
    int32_t Settings::*field;
    int32_t def;
};

template <class Settings>
struct ModuleSettingsSpec {
    const char* moduleFolder;        // e.g. "module-video"
    const wchar_t* section;          // e.g. L"PUBLIC"
    const wchar_t* folderKey;        // the output folder's key, e.g. L"outdir"
    std::wstring Settings::*folder;  // its member
    std::wstring (*moduleDir)();     // the class's module-folder query
    std::vector<StoredInt<Settings>> ints;           // every stored integer, in the columns' order
    std::vector<ExpectedIntRange<Settings>> ranges;  // the range rows
};

// One load: the lines stored in the class's section and the integers expected after Load, in
// the order of the ints' columns.
struct SettingsLoadCase {
    const wchar_t* what;
    const wchar_t* lines;
    std::vector<int32_t> want;
};

// A temporary data folder (and home) holding one feature's settings file.
class ModuleSettingsHome {
public:
    explicit ModuleSettingsHome(std::string moduleFolder) : m_moduleFolder(std::move(moduleFolder)) {}

    std::filesystem::path ModuleFolder() const { return m_home.dir().path() / RelativeFolder(); }
    std::filesystem::path ConfigFile() const { return ModuleFolder() / "config.ini"; }
    // Writes the settings file as the program keeps it (UTF-16LE with its byte-order mark).
    void WriteConfig(const std::wstring& text) const {
        m_home.dir().WriteFile(RelativeFolder() + "/config.ini", Utf16LeFile(text));
    }
    std::string ReadConfig() const { return TempDir::ReadFile(ConfigFile()); }
    // A file standing where the module folder should be (CI runs as root: permissions stop nothing).
    void BlockModuleFolder() const { m_home.dir().WriteFile(RelativeFolder(), "not a folder"); }
    const TempDir& dir() const { return m_home.dir(); }

    // The default output folder: the desktop with a trailing separator.
    static std::wstring Desktop() { return GetDesktopDir().str() + L"/"; }

private:
    std::string RelativeFolder() const { return "data/ZoVIRAzovezidEr/" + m_moduleFolder; }

    ScopedDataHome m_home;
    std::string m_moduleFolder;
};

template <class Settings>
void ExpectInts(const ModuleSettingsSpec<Settings>& spec, const Settings& settings, const std::vector<int32_t>& want) {
    ASSERT_EQ(want.size(), spec.ints.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(win32::EncodeUtf8(spec.ints[i].key));
        EXPECT_EQ(settings.*spec.ints[i].field, want[i]);
    }
}

template <class Settings>
std::vector<int32_t> Defaults(const ModuleSettingsSpec<Settings>& spec) {
    std::vector<int32_t> values;
    for (const auto& stored : spec.ints) values.push_back(stored.def);
    return values;
}

// Construction makes the module folder and an empty UTF-16LE file; loading it gives the defaults.
template <class Settings>
void ExpectFreshSettingsFile(const ModuleSettingsHome& home, const ModuleSettingsSpec<Settings>& spec) {
    Settings settings;
    EXPECT_EQ(spec.moduleDir(), win32::PathFromNative(home.ModuleFolder().string()) + L"/");
    EXPECT_EQ(settings.GetFilePath(), win32::PathFromNative(home.ConfigFile().string()));
    EXPECT_EQ(home.ReadConfig(), "\xFF\xFE");
    // It holds the user's folders: only the user may read it.
    EXPECT_EQ(std::filesystem::status(home.ConfigFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    settings.Load();
    EXPECT_EQ(settings.section, spec.section);
    EXPECT_EQ(settings.*spec.folder, ModuleSettingsHome::Desktop());
    ExpectInts(spec, settings, Defaults(spec));
}

// Each case's lines go into the class's section, after a section of another name holding every
// key with a value the class would keep, which must not be read.
template <class Settings>
void ExpectLoadCases(const ModuleSettingsHome& home, const ModuleSettingsSpec<Settings>& spec,
                     const std::vector<SettingsLoadCase>& cases) {
    std::wstring other = L"[OTHER]\r\n";
    for (const auto& stored : spec.ints) {
        int32_t kept = stored.def + 1;
        for (const auto& row : spec.ranges) {
            if (row.field == stored.field && kept > row.max) kept = stored.def - 1;
        }
        other += std::wstring(stored.key) + L"=" + std::to_wstring(kept) + L"\r\n";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.what));
        home.WriteConfig(other + L"[" + spec.section + L"]\r\n" + c.lines);
        Settings settings;
        settings.Load();
        ExpectInts(spec, settings, c.want);
    }
}

// The given values and folder, saved by one object, are what a fresh object loads.
template <class Settings>
void ExpectRoundTrip(const ModuleSettingsSpec<Settings>& spec, const std::vector<int32_t>& values,
                     const std::wstring& folder) {
    ASSERT_EQ(values.size(), spec.ints.size());
    {
        Settings settings;
        for (size_t i = 0; i < values.size(); ++i) settings.*spec.ints[i].field = values[i];
        settings.*spec.folder = folder;
        settings.Save();
    }
    Settings back;
    back.Load();
    ExpectInts(spec, back, values);
    EXPECT_EQ(back.*spec.folder, folder);
}

// The folder key: an empty value keeps the desktop default; a stored one is used as it stands,
// with or without its trailing separator.
template <class Settings>
void ExpectFolderKeyReadAsText(const ModuleSettingsHome& home, const ModuleSettingsSpec<Settings>& spec) {
    const struct {
        const wchar_t* stored;
        std::wstring want;
    } kCases[] = {
        {L"", ModuleSettingsHome::Desktop()},
        {L"/srv/导出 文件/", L"/srv/导出 文件/"},
        {L"/srv/no trailing separator", L"/srv/no trailing separator"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.stored));
        home.WriteConfig(L"[" + std::wstring(spec.section) + L"]\r\n" + spec.folderKey + L"=" + c.stored + L"\r\n");
        Settings settings;
        settings.Load();
        EXPECT_EQ(settings.*spec.folder, c.want);
    }
}

// A file standing where the module folder should be: Load gives the defaults and Save writes
// nothing.
template <class Settings>
void ExpectBlockedModuleFolderIsSilent(const ModuleSettingsHome& home, const ModuleSettingsSpec<Settings>& spec) {
    home.BlockModuleFolder();
    Settings settings;
    settings.Load();
    ExpectInts(spec, settings, Defaults(spec));
    for (const auto& stored : spec.ints) settings.*stored.field = stored.def + 1;
    settings.Save();
    EXPECT_EQ(TempDir::ReadFile(home.ModuleFolder()), "not a folder");
}

// Without a desktop folder the default output folder is empty, never the file-system root.
template <class Settings>
void ExpectNoDesktopGivesEmptyFolder(const ModuleSettingsHome& home, const ModuleSettingsSpec<Settings>& spec) {
    // A desktop path too long for the shell's buffer cannot be determined.
    const std::string config = (home.dir().path() / "config").string();
    home.dir().WriteFile("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/" + std::string(300, 'd') + "\"\n");
    const ScopedEnv configHome("XDG_CONFIG_HOME", config);
    ASSERT_TRUE(GetDesktopDir().IsEmpty());
    Settings settings;
    settings.Load();
    EXPECT_EQ(settings.*spec.folder, L"");
}

}  // namespace testing_support
