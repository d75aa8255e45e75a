/*
 * Turns one phase's done/total counts into a percentage and raises the shared cell to it;
 * callbacks with another tag or a total of 0 change nothing.
 */
#include "CCMNProgress.h"

#include <algorithm>
#include <utility>

CCMNProgress::CCMNProgress(std::shared_ptr<std::atomic<int>> progress, std::shared_ptr<std::atomic<bool>> cancel,
                           int stageNumber)
    : stage(stageNumber), m_progress(std::move(progress)), m_cancel(std::move(cancel)) {}

void CCMNProgress::SetTagFilter(const std::string& prefix) {
    // Written before the flag, so a callback that sees the filter on also sees its prefix.
    m_tagPrefix = prefix.substr(0, 5);
    m_tagFilter = true;
}

bool CCMNProgress::OnProgress(const char* tag, int64_t done, int64_t total) {
    if (!m_progress || total == 0) return true;
    if (m_tagFilter.load() && std::string(tag != nullptr ? tag : "").substr(0, 5) != m_tagPrefix) return true;
    if (done < m_lastDone) ++m_pass;
    m_lastDone = done;
    const int count = std::max(passes.load(), 1);
    // With base 85, span 15 and 2 passes, half of the second pass gives 0.75 and so 96.
    const double share = (std::min(m_pass, count - 1) + static_cast<double>(done) / static_cast<double>(total)) / count;
    const int value = base.load() + static_cast<int>(share * span.load());
    int seen = m_progress->load();
    while (value > seen && !m_progress->compare_exchange_weak(seen, value)) {
    }
    return true;
}
