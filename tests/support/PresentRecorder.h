#pragma once
// An off-screen presenter that logs its window each time the host asks to be brought to the
// user, into a log the test owns (several presenters may share it).

#include <vector>

#include "SOffscreenPresenter.h"

namespace testing_support {

class PresentRecorder : public SOUI::SOffscreenPresenter {
public:
    explicit PresentRecorder(std::vector<HWND>* log) : m_log(log) {}
    void OnHostPresent() override { m_log->push_back(GetHwnd()); }

private:
    std::vector<HWND>* m_log;
};

}  // namespace testing_support
