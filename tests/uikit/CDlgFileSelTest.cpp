/*
 * Checks CDlgFileSel without a display, against a scripted file dialog that takes its answers from
 * a FileDialogScript and records what it was given. A test fills in the script, calls DoModal,
 * then compares the result code, the paths and the recorded calls. The whileShown hook runs during
 * DoModal, which lets a test recall the dialog, show it again or look at the modal stack at that
 * moment. The modal stack is shared by the whole process, so the fixture resets it before and
 * after each test.
 */
#include "CDlgFileSel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CDlgModalStack.h"
#include "ScriptedFileDialog.h"
#include "TempDir.h"
#include "TestWindow.h"

using testing_support::FileDialogScript;
using testing_support::ScopedScriptedFileDialog;
using testing_support::TestWindow;
using Paths = std::vector<std::wstring>;

namespace {

// An older modal dialog with a window, as the stack holds real ones.
class WindowedDlg : public IDlgRecall {
public:
    // Takes itself off the stack and hands on the stack's answer, so a recall of every dialog gets
    // past this one.
    int Recall() override {
        ++recalls;
        return CDlgModalStack::Instance().Pop(this);
    }
    HWND GetHwnd() const override { return m_window.Handle(); }
    int recalls = 0;

private:
    TestWindow m_window;
};

class CDlgFileSelTest : public ::testing::Test {
protected:
    void SetUp() override { CDlgModalStack::ResetForTesting(); }
    void TearDown() override { CDlgModalStack::ResetForTesting(); }

    FileDialogScript& Script() const { return m_dialog->script(); }

    // Held by pointer so that a test can end it early; Script() must not be called after that,
    // since it goes through this pointer.
    std::unique_ptr<ScopedScriptedFileDialog> m_dialog = std::make_unique<ScopedScriptedFileDialog>();
};

}  // namespace

TEST_F(CDlgFileSelTest, FiltersReachTheDialogInOrderAsCopiesAndEmptyPatternsAreSkipped) {
    CDlgFileSel dlg;
    std::wstring name = L"图片";
    std::wstring patterns = L"*.jpg;*.jpeg";
    CDlgFileSel& chained = dlg.AddFilter(name.c_str(), patterns.c_str())
                               .AddFilter(L"empty", L"")
                               .AddFilter(L"none", nullptr)
                               .AddFilter(L"PDF", L"*.pdf");
    EXPECT_EQ(&chained, &dlg);
    // The dialog keeps its own copies: the caller's strings may change or go.
    name = L"changed";
    patterns = L"*.changed";
    // Cancelling ends the show without a choice, yet the script still records what the dialog was
    // given before it was shown.
    Script().cancel = true;
    dlg.DoModal(nullptr);
    ASSERT_TRUE(Script().fileTypesSet);
    const std::vector<std::pair<std::wstring, std::wstring>> want = {{L"图片", L"*.jpg;*.jpeg"}, {L"PDF", L"*.pdf"}};
    EXPECT_EQ(Script().fileTypes, want);
}

TEST_F(CDlgFileSelTest, WithoutFiltersTheDialogGetsNoTypeListAndShowsAllFiles) {
    CDlgFileSel dlg;
    // An empty pattern is skipped, so this filter leaves the list as empty as if none had been
    // added.
    dlg.AddFilter(L"only empty", L"");
    Script().cancel = true;
    dlg.DoModal(nullptr);
    EXPECT_EQ(Script().shown, 1);
    EXPECT_FALSE(Script().fileTypesSet);
}

TEST_F(CDlgFileSelTest, OptionsAreAddedToTheDialogsOwn) {
    // The options are joined bit by bit, not summed: 4200 is 0x1068, and 0x1808 | 0x1068 gives
    // 0x1868, whereas a sum would give 0x2870 because some bits are set in both.
    const struct {
        FILEOPENDIALOGOPTIONS defaults;
        FILEOPENDIALOGOPTIONS added;
        FILEOPENDIALOGOPTIONS want;
    } kCases[] = {
        {0x1808, 4200, 0x1868},  // one output folder
        {0x1808, 4680, 0x1A48},  // files, several
        {0x1808, 4712, 0x1A68},  // folders, several
        {0x0, 4680, 4680},
        {0x1808, 0, 0x1808},  // nothing added keeps the dialog's own
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.added);
        Script().defaults = c.defaults;
        Script().cancel = true;
        CDlgFileSel dlg;
        dlg.SetOptions(c.added);
        dlg.DoModal(nullptr);
        EXPECT_EQ(Script().options, c.want);
    }
}

TEST_F(CDlgFileSelTest, TheStartFolderIsSetOnlyWhenItExists) {
    const testing_support::TempDir dir;
    const std::wstring existing = dir.Wide();
    const struct {
        std::wstring start;
        bool set;
    } kCases[] = {
        {existing, true},
        {existing + L"/missing", false},
        {L"", false},
        {L"relative/folder", false},  // not a place the dialog can open
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start);
        // Cleared for each case, as a folder recorded by the case before would make a skipped one
        // look set.
        Script().folder.reset();
        Script().cancel = true;
        CDlgFileSel dlg;
        dlg.SetStartFolder(c.start);
        dlg.DoModal(nullptr);
        EXPECT_EQ(Script().folder.has_value(), c.set);
        if (c.set) { EXPECT_EQ(*Script().folder, c.start); }
    }
}

TEST_F(CDlgFileSelTest, TheResultCodeAndPathsFollowWhatTheDialogAnswered) {
    // The code follows the usable paths: 100 for a cancel even when paths are scripted, 101 when
    // at least one path is left, and 102 when the dialog succeeded but no item has a path.
    const struct {
        const char* what;
        bool cancel;
        Paths chosen;
        int code;
        Paths results;
    } kCases[] = {
        {"cancelled", true, {L"/a/b.jpg"}, 100, {}},
        {"one file", false, {L"/a/b.jpg"}, 101, {L"/a/b.jpg"}},
        {"several, in the dialog's order", false, {L"/z/2.png", L"/a/1.png", L"/m/3.png"}, 101,
         {L"/z/2.png", L"/a/1.png", L"/m/3.png"}},
        {"success without items", false, {}, 102, {}},
        {"only items without a path", false, {L"", L""}, 102, {}},
        {"items without a path are left out", false, {L"", L"/a/c.pdf"}, 101, {L"/a/c.pdf"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Script().cancel = c.cancel;
        Script().paths = c.chosen;
        CDlgFileSel dlg;
        dlg.SetOptions(FOS_ALLOWMULTISELECT);
        EXPECT_EQ(dlg.DoModal(nullptr), c.code);
        EXPECT_EQ(dlg.GetResults(), c.results);
    }
}

TEST_F(CDlgFileSelTest, EachShowStartsWithEmptyResults) {
    // The same object is shown three times: a cancel must clear the two earlier paths, and the
    // last show must not add to them.
    CDlgFileSel dlg;
    Script().paths = {L"/a/1.jpg", L"/a/2.jpg"};
    ASSERT_EQ(dlg.DoModal(nullptr), 101);
    ASSERT_EQ(dlg.GetResults().size(), 2u);

    Script().cancel = true;
    EXPECT_EQ(dlg.DoModal(nullptr), 100);
    EXPECT_TRUE(dlg.GetResults().empty());

    Script().cancel = false;
    Script().paths = {L"/b/3.jpg"};
    EXPECT_EQ(dlg.DoModal(nullptr), 101);
    EXPECT_EQ(dlg.GetResults(), Paths{L"/b/3.jpg"});
    // Each show makes a new system dialog, even from the same CDlgFileSel.
    EXPECT_EQ(Script().created, 3);
}

TEST_F(CDlgFileSelTest, ADialogThatCannotBeMadeGives100AndEmptyResults) {
    CDlgFileSel dlg;
    Script().paths = {L"/a/1.jpg"};
    // Fills the results first, so that the empty list after the failure proves they were cleared
    // and not just never set.
    ASSERT_EQ(dlg.DoModal(nullptr), 101);
    // From here on Script() has nothing behind it and must not be used.
    m_dialog.reset();
    const ScopedScriptedFileDialog failing(false);
    EXPECT_EQ(dlg.DoModal(nullptr), 100);
    EXPECT_TRUE(dlg.GetResults().empty());
    EXPECT_TRUE(CDlgModalStack::Instance().IsEmpty());
}

TEST_F(CDlgFileSelTest, InFolderModeOneTrailingSeparatorGoesButTheRootStays) {
    // The pick-folders bit decides, not the exact value: 4712 is 0x1268, which contains
    // FOS_PICKFOLDERS (0x20), so its slash goes. The last case lacks the bit and keeps its slash.
    const struct {
        FILEOPENDIALOGOPTIONS options;
        const wchar_t* chosen;
        const wchar_t* want;
    } kCases[] = {
        {FOS_PICKFOLDERS, L"/", L"/"},  // the root is "/" and nothing else
        {FOS_PICKFOLDERS, L"/mnt/data/", L"/mnt/data"},
        {FOS_PICKFOLDERS, L"/home/user/out", L"/home/user/out"},
        {FOS_PICKFOLDERS, L"//", L"/"},
        {FOS_PICKFOLDERS, L"/a//", L"/a/"},                  // one character only
        {FOS_PICKFOLDERS, L"/media/d\\", L"/media/d\\"},     // a backslash is part of a Linux name
        {4712, L"/srv/share/", L"/srv/share"},
        {FOS_ALLOWMULTISELECT, L"/x/", L"/x/"},  // files are left as the dialog gave them
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.chosen);
        Script().paths = {c.chosen};
        CDlgFileSel dlg;
        dlg.SetOptions(c.options);
        EXPECT_EQ(dlg.DoModal(nullptr), 101);
        EXPECT_EQ(dlg.GetResults(), Paths{c.want});
    }
}

TEST_F(CDlgFileSelTest, RecallWhileShownClosesTheDialogWith100AndDropsItsChoice) {
    CDlgFileSel dlg;
    int recalled = 0;
    // A path is ready on purpose: the recall has to win over a choice the dialog could still
    // deliver.
    Script().paths = {L"/a/1.jpg"};
    Script().whileShown = [&](IFileOpenDialog*) { recalled = dlg.Recall(); };
    EXPECT_EQ(dlg.DoModal(nullptr), 100);
    EXPECT_EQ(recalled, 100);
    ASSERT_TRUE(Script().closedWith.has_value());
    EXPECT_EQ(*Script().closedWith, 100);
    EXPECT_TRUE(dlg.GetResults().empty());

    // The next show is not recalled.
    Script().whileShown = nullptr;
    // Cleared together with the hook, so the second show starts from a script that recalls nothing
    // and delivers the path.
    Script().closedWith.reset();
    EXPECT_EQ(dlg.DoModal(nullptr), 101);
}

TEST_F(CDlgFileSelTest, RecallWithoutAnOpenDialogOnlyAnswers100) {
    CDlgFileSel dlg;
    // A recall with nothing open must not be remembered: the show below still ends with 101 and is
    // never closed from outside.
    EXPECT_EQ(dlg.Recall(), 100);
    EXPECT_EQ(dlg.GetHwnd(), nullptr);
    Script().paths = {L"/a/1.jpg"};
    EXPECT_EQ(dlg.DoModal(nullptr), 101);
    EXPECT_FALSE(Script().closedWith.has_value());
}

TEST_F(CDlgFileSelTest, WhileShownItIsOnTheModalStackAndTheMainWindowIsDisabled) {
    TestWindow main;
    // The main window is registered with the stack, which is what gets it disabled while a dialog
    // is up.
    CDlgModalStack::Instance().RegisterWindow(main.Handle());
    CDlgFileSel dlg;
    std::vector<IDlgRecall*> stackWhileShown;
    BOOL mainEnabledWhileShown = TRUE;
    Script().whileShown = [&](IFileOpenDialog*) {
        // Copied during the show, because by the time DoModal returns the stack is empty and the
        // window enabled again.
        stackWhileShown = CDlgModalStack::Instance().GetDialogs();
        mainEnabledWhileShown = IsWindowEnabled(main.Handle());
    };
    Script().paths = {L"/a/1.jpg"};
    EXPECT_EQ(dlg.DoModal(main.Handle()), 101);
    EXPECT_EQ(Script().owner, main.Handle());
    EXPECT_EQ(stackWhileShown, std::vector<IDlgRecall*>{&dlg});
    EXPECT_FALSE(mainEnabledWhileShown);
    EXPECT_TRUE(CDlgModalStack::Instance().IsEmpty());
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
}

// The dialog has no window of ours, yet its loop is one the stack's recall must end: else a
// program closing by an end signal waits for the user to answer it.
TEST_F(CDlgFileSelTest, AnOlderDialogEndingOrTheWholeStackRecalledClosesTheOpenFileDialog) {
    const struct {
        const char* name;
        void (*end)(WindowedDlg& older);
    } kEnds[] = {
        {"older dialog ends", [](WindowedDlg& older) { CDlgModalStack::Instance().Pop(&older); }},
        {"every dialog recalled", [](WindowedDlg&) { CDlgModalStack::Instance().RecallAll(); }},
    };
    for (const auto& c : kEnds) {
        SCOPED_TRACE(c.name);
        Script().closedWith.reset();
        WindowedDlg older;
        // Pushed before the file dialog opens, so it lies below it; popping it must also end what
        // was opened on top.
        CDlgModalStack::Instance().Push(&older);
        CDlgFileSel dlg;
        Script().paths = {L"/a/1.jpg"};
        // Both ways run while DoModal is blocked, so it can return 100 only if the open dialog was
        // closed from within the hook.
        Script().whileShown = [&](IFileOpenDialog*) { c.end(older); };
        EXPECT_EQ(dlg.DoModal(nullptr), 100);
        ASSERT_TRUE(Script().closedWith.has_value());
        EXPECT_EQ(*Script().closedWith, 100);
        EXPECT_TRUE(dlg.GetResults().empty());
        EXPECT_TRUE(CDlgModalStack::Instance().IsEmpty());
    }
}

TEST_F(CDlgFileSelTest, ASecondShowFromInsideTheFirstChangesNothing) {
    CDlgFileSel dlg;
    int inner = 0;
    Script().paths = {L"/a/1.jpg"};
    // The inner call finds the dialog already open and answers 100 without showing anything. That
    // also keeps this hook from calling itself without end, and the outer show goes on to deliver
    // its path.
    Script().whileShown = [&](IFileOpenDialog*) { inner = dlg.DoModal(nullptr); };
    EXPECT_EQ(dlg.DoModal(nullptr), 101);
    EXPECT_EQ(inner, 100);
    EXPECT_EQ(Script().shown, 1);
    EXPECT_EQ(dlg.GetResults(), Paths{L"/a/1.jpg"});
}
