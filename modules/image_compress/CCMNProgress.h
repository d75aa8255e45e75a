#pragma once
// One phase's share of a conversion's progress bar: the converter's callbacks for that phase
// move a shared percentage cell between base and base + span, never backwards.
// Owned by its conversion task; called on the worker, read anywhere.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ImgConvert.h"

class CCMNProgress : public IMonitorProgress {
public:
    CCMNProgress(std::shared_ptr<std::atomic<int>> progress, std::shared_ptr<std::atomic<bool>> cancel, int stage);

    bool OnProgress(const char* tag, int64_t done, int64_t total) override;
    int GetStage() override { return stage; }
    bool IsCancelled() override { return m_cancel && m_cancel->load(); }

    // Only tags whose first five characters equal the prefix count.
    void SetTagFilter(const std::string& prefix);

    std::atomic<int> base{0};
    std::atomic<int> span{100};
    // How often the phase is expected to run over the image (an encoder aiming at a file size
    // writes it once per quality it tries). A count that starts again begins the next pass's
    // share of the span; passes beyond this stay within the last share.
    std::atomic<int> passes{1};
    int stage = 0;

private:
    std::shared_ptr<std::atomic<int>> m_progress;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::string m_tagPrefix;
    std::atomic<bool> m_tagFilter{false};
    // Worker only.
    int64_t m_lastDone = 0;
    int m_pass = 0;
};
