#pragma once
// The process-wide settings of config.ini, section "PUBLIC", that no feature page owns.
// One instance through Instance(). Load and Save run on the UI thread; worker threads read the
// flags while the settings dialog may change them, so they are atomics.

#include <atomic>
#include <cstdint>
#include <string>

#include "CFileIni.h"

// Path of config.ini in the program's data folder; empty when the application-data folder is
// unknown, so nothing is ever read from or written to a relative path.
std::wstring GetConfigIniStdPath();

class GlobalSetting : public CFileIni {
public:
    ~GlobalSetting() override;
    GlobalSetting(const GlobalSetting&) = delete;

    // Built on first use, destroyed at process exit.
    static GlobalSetting& Instance();
    // Rebuilds the instance from scratch, bound to the config.ini path of the current
    // environment. Tests only; no other thread may use the instance meanwhile.
    static void ResetForTesting();

    void Load();
    // Writes all five keys; false when any of them could not be written (the others still are).
    bool Save();

    std::atomic<int32_t> doubleClickFile{1};
    std::atomic<bool> doneOpenFile{true};
    std::atomic<bool> doneCreatDir{false};  // true: output goes into a product-named sub-folder
    std::atomic<bool> haveFileRelation{false};
    std::atomic<bool> videoHw{true};  // true: video compression asks for hardware encoding
    // The account library's login state as the caption last saw it; read by the usage events,
    // never saved.
    std::atomic<bool> loggedIn{false};

private:
    GlobalSetting();
    GlobalSetting& operator=(const GlobalSetting& other);
};
