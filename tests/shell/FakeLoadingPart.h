#pragma once
// A page that takes files for the loading dialog's tests: it walks the list as a page does
// (name, index, count, the cancel check after each path) and records the paths it handled.
// `holdAt` makes it stay on that path until the dialog asks it to stop.

#include <string>
#include <thread>
#include <vector>

#include "ILoadingFilePart.h"
#include "PathParts.h"

namespace shell_testing {

class FakeLoadingPart : public ILoadingFilePart {
public:
    static constexpr int kNoHold = -1;

    explicit FakeLoadingPart(int holdAtIndex = kNoHold) : m_holdAt(holdAtIndex) {}

    void LoadFiles(std::vector<std::wstring> paths) override {
        loading = 1;
        loadedCount = 0;
        for (size_t i = 0; i < paths.size(); ++i) {
            {
                std::lock_guard<std::mutex> lock(nameMutex);
                currentName = GetFileTitleStd(paths[i]);
            }
            currentIndex = static_cast<int>(i);
            if (static_cast<int>(i) == m_holdAt) {
                holding = 1;
                while (cancelRequested.load() == 0) std::this_thread::yield();
            }
            handled.push_back(paths[i]);
            loadedCount = static_cast<int>(i + 1);
            if (cancelRequested.load() != 0) break;
        }
        loading = 0;
        finished = 1;
    }

    // Written by the worker; read by the test after the dialog joined it, or through the flags.
    std::vector<std::wstring> handled;
    std::atomic<int> holding{0};
    std::atomic<int> finished{0};

private:
    int m_holdAt;
};

}  // namespace shell_testing
