#pragma once
// The real feature page `Part` (its kModuleId) on the off-screen main window; the other modules
// record. Boxes are answered by the fixture (boxAnswer) and listed in `boxes`.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "CPageBatchRun.h"
#include "MainWindowFixture.h"
#include "MessagePump.h"
#include "SItemPanel.h"
#include "SMCListViewEx.h"
#include "SWindow.h"

namespace shell_testing {

// A list page's progress timer (`runs()` tells whether it runs), the page current: it runs once
// the page is shown, rests after a tick while nothing runs or loads, runs again when rows come
// (`addRow` lists one) and while a worker runs, rests when the page is left and runs when it is
// shown again. Leaving a page with rows asks: the fixture must answer yes.
template <class Part>
void ExpectProgressTimerRestsWhileIdle(CModuleRegistry& registry, Part& page, const std::function<bool()>& runs,
                                       const std::function<void()>& addRow) {
    const auto show = [&] {
        // As the main window switches: the registry makes the page current, then it is activated.
        ASSERT_TRUE(registry.SwitchTo(Part::kModuleId));
        ASSERT_TRUE(page.OnActivate(Part::kModuleId, 0));
        win32::PumpPending();
    };
    ASSERT_TRUE(page.OnActivate(Part::kModuleId, 0));
    EXPECT_TRUE(runs()) << "the page was shown";
    page.OnTimer(Part::kProgressTimer);
    EXPECT_FALSE(runs()) << "nothing runs";
    page.OnTimer(Part::kProgressTimer + 1);  // not its own
    EXPECT_FALSE(runs()) << "another timer's tick";

    addRow();
    page.UpdateListUi();
    EXPECT_TRUE(runs()) << "rows came";
    std::atomic<int>& workers = page.GetController().manager.runningWorkers;
    workers = 1;
    page.OnTimer(Part::kProgressTimer);
    EXPECT_TRUE(runs()) << "a worker runs";
    workers = 0;
    page.OnTimer(Part::kProgressTimer);
    EXPECT_FALSE(runs()) << "the worker ended";

    page.UpdateListUi();
    ASSERT_TRUE(registry.SwitchTo(CModuleRegistry::kHomeId));
    win32::PumpPending();
    EXPECT_FALSE(runs()) << "the page was left";
    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_TRUE(runs()) << "the page is shown again";
}

template <class Part>
class PageFixture : public MainWindowFixture {
protected:
    static constexpr const wchar_t* kTipBox = L"LAYOUT:XML_TIPBOXH";
    static constexpr const wchar_t* kFailedList = L"LAYOUTGLOBAL:XML_DLG_ERROR_RESULT";

    PageFixture() {
        CModuleRegistry::SetFactoryForTesting([this](int id, SDlgMain* main, SOUI::SCtrlPart* part) -> IModulePart* {
            if (id == Part::kModuleId) return page = new Part(main, part);
            auto* module = new RecordingModule(id, main, part);
            modules[id] = module;
            return module;
        });
    }

    // The page, made current.
    Part& Page() {
        Main();
        if (Registry().currentId != Part::kModuleId) {
            EXPECT_TRUE(Registry().SwitchTo(Part::kModuleId));
            win32::PumpPending();
        }
        return *page;
    }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) { return Page().OnMessage(msg, wParam, lParam); }
    SOUI::SWindow* Find(const wchar_t* name) { return Page().FindChildByName(name); }
    std::wstring Text(const wchar_t* name) {
        SOUI::SWindow* w = Find(name);
        return w != nullptr ? w->GetWindowText().str() : L"<missing>";
    }

    // The list `name` with a panel for each visible row, drawn from the rows as they are now.
    SOUI::SMCListViewEx* DrawnList(const wchar_t* name) {
        Main()->UpdateLayout();
        SOUI::SMCListViewEx* list = Page().FindChildMCListViewEx(name);
        if (list == nullptr) return nullptr;
        Page().GetAdapter()->notifyDataSetChanged();
        list->UpdateVisibleItems();
        return list;
    }
    // The rows of one run that end with `results`, and the report the end of all work shows.
    struct ReportCase {
        const char* name;
        std::vector<int> results;
        std::vector<std::wstring> boxes;
    };
    // For each case its rows finish (1045 each; `finish(path, result)` makes a row as the worker
    // reports it, `beforeEnd` looks at the page before the end), then the end of all work comes:
    // the report follows the counts, the tally starts again and `convertButton` offers a new batch.
    template <class Finish>
    void ExpectReports(const std::vector<ReportCase>& cases, Finish&& finish, const wchar_t* convertButton,
                       const std::function<void(const ReportCase&)>& beforeEnd = {}) {
        boxAnswer = 2;  // never "go to the output folder"
        for (const ReportCase& c : cases) {
            SCOPED_TRACE(c.name);
            boxes.clear();
            std::vector<decltype(finish(std::wstring(), 0))> rows;
            for (int result : c.results) {
                rows.push_back(finish(L"/in/" + std::to_wstring(rows.size()), result));
                EXPECT_EQ(Send(1045, reinterpret_cast<WPARAM>(rows.back().get()), 0), 0);
            }
            if (beforeEnd) beforeEnd(c);
            EXPECT_EQ(Send(1045, 0, 1), 0);
            EXPECT_EQ(boxes, c.boxes);
            const CPageBatchRun& batch = Page().GetBatch();
            EXPECT_EQ(batch.tally.succeeded + batch.tally.failed + batch.tally.cancelled, 0);
            EXPECT_FALSE(batch.batchRunning);
            EXPECT_EQ(Text(convertButton), L"批量压缩");
        }
    }
    // Finds widgets by name in the panel of list row `row` (null without one).
    static std::function<SOUI::SWindow*(const wchar_t*)> InRow(SOUI::SMCListViewEx* list, int row) {
        SOUI::SItemPanel* panel = list != nullptr ? list->GetItemPanel(row) : nullptr;
        return [panel](const wchar_t* name) { return panel != nullptr ? panel->FindChildByName(name, -1) : nullptr; };
    }
    // Closing with nothing running: allowed at once under the busy mask, and a late end of a run
    // shows no report.
    void ExpectIdleCloseWithoutReport() {
        EXPECT_TRUE(Page().StopBeforeExit());
        EXPECT_TRUE(Page().GetBatch().exiting);
        win32::PumpPending();
        EXPECT_EQ(Main()->GetMaskDepth(), 1);
        boxes.clear();
        EXPECT_EQ(Send(1045, 0, 1), 1);
        EXPECT_TRUE(boxes.empty());
    }

    Part* page = nullptr;
};

}  // namespace shell_testing
