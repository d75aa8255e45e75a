#pragma once
// A fake feature page for the loading tests: takes names ending in ".pdf" once each, like a
// page's LoadFiles: 1336 per accepted name, then 1335 with its failures; stops after the
// current name when asked.

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "MainWindowFixture.h"

namespace shell_testing {

inline constexpr const wchar_t* kUnsupported = L"不支持该文件格式";
inline constexpr const wchar_t* kDuplicate = L"已存在重复文件";

class LoadingModule : public RecordingModule {
public:
    using RecordingModule::RecordingModule;

    void LoadFiles(std::vector<std::wstring> paths) override {
        {
            std::lock_guard<std::mutex> lock(listMutex);
            lists.push_back(paths);
        }
        failures.clear();
        for (const std::wstring& path : paths) {
            if (cancelRequested != 0) break;
            if (path.size() < 4 || path.compare(path.size() - 4, 4, L".pdf") != 0) {
                AddFailedFile(kUnsupported, path);
            } else if (std::find(accepted.begin(), accepted.end(), path) != accepted.end()) {
                AddFailedFile(kDuplicate, path);
            } else {
                accepted.push_back(path);
                PostMessageW(mainWindow->GetHwnd(), SDlgMain::kMsgFileLoaded, 0, 0);
            }
            ++loadedCount;
            if (afterPath) afterPath(static_cast<int>(&path - paths.data()));
        }
        PostMessageW(mainWindow->GetHwnd(), SDlgMain::kMsgLoadFilesDone, reinterpret_cast<WPARAM>(&failures),
                     accepted.empty() ? -1 : id);
    }
    void UpdateListUi() override { ++listUpdates; }

    std::mutex listMutex;
    std::vector<std::vector<std::wstring>> lists;  // under listMutex
    std::vector<std::wstring> accepted;
    int listUpdates = 0;
    std::function<void(int index)> afterPath;  // on the loading thread
};

// Makes every page a LoadingModule, recorded in `modules`.
inline CModuleRegistry::ModuleFactory LoadingModuleFactory(std::map<int, RecordingModule*>& modules) {
    return [&modules](int id, SDlgMain* main, SOUI::SCtrlPart* part) {
        auto* module = new LoadingModule(id, main, part);
        modules[id] = module;
        return module;
    };
}

}  // namespace shell_testing
