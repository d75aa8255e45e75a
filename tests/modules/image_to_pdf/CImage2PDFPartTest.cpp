// The images-to-PDF page on the off-screen main window: loading with its refusals, the rows'
// widgets, moving rows, the options and leaving the module.

#include "CImage2PDFPart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImagePdfFixtures.h"
#include "MainWindowFixture.h"
#include "MessagePump.h"
#include "SCtrlHeaderCtrl.h"
#include "SItemPanel.h"
#include "SMCListViewEx.h"
#include "SWindow.h"
#include "ScopedFileAccessChecks.h"
#include "TempDir.h"
#include "TextConvert.h"

namespace {

namespace fs = std::filesystem;
using shell_testing::MainWindowFixture;

// Builds the real page for the image-to-PDF id only; any other id gets a RecordingModule, so
// switching never brings up another real module. The fixture keeps plain pointers to what the
// factory made and deletes none of it.
class CImage2PDFPartTest : public MainWindowFixture {
protected:
    CImage2PDFPartTest() {
        CModuleRegistry::SetFactoryForTesting([this](int id, SDlgMain* main, SOUI::SCtrlPart* part) -> IModulePart* {
            if (id == CModuleRegistry::kImageToPdf) return page = new CImage2PDFPart(main, part);
            auto* module = new shell_testing::RecordingModule(id, main, part);
            modules[id] = module;
            return module;
        });
    }

    // Opens the page on first use and returns the same one as long as it stays current. The
    // pointer is filled in by the factory during SwitchTo, and the pending messages are pumped so
    // that whatever the switch posted is dealt with before the test goes on.
    CImage2PDFPart& Page() {
        Main();
        if (Registry().currentId != CModuleRegistry::kImageToPdf) {
            EXPECT_TRUE(Registry().SwitchTo(CModuleRegistry::kImageToPdf));
            win32::PumpPending();
        }
        return *page;
    }
    std::wstring Image(const std::string& name, const std::string& size = "40x30") {
        return FromUtf8(image2pdf_testing::MakeImage(m_in.path() / name, {"-size", size, "xc:red"}).string());
    }
    // The rows as the list draws them now.
    SOUI::SItemPanel* Panel(int row) {
        // Refreshes the list on every call, because tests change rows directly, for example by
        // setting a stage, and the widgets only show that after the adapter has notified and the
        // visible items are updated. Ask for the panel again after a change instead of keeping an
        // old one.
        auto* list = Page().FindChildMCListViewEx(L"divListView");
        if (list == nullptr) return nullptr;
        Main()->UpdateLayout();
        Page().GetAdapter()->notifyDataSetChanged();
        list->UpdateVisibleItems();
        return list->GetItemPanel(row);
    }
    static SOUI::SWindow* Find(SOUI::SItemPanel* panel, const wchar_t* name) { return panel->FindChildByName(name, -1); }
    // Reads the names from the adapter's rows, not from the widgets, so it shows the order of the
    // data itself.
    std::vector<std::wstring> Order() {
        std::vector<std::wstring> names;
        for (const auto& item : Page().GetAdapter()->rows.Snapshot()) names.push_back(item->fileName);
        return names;
    }

    testing_support::TempDir m_in;
    CImage2PDFPart* page = nullptr;
};

TEST_F(CImage2PDFPartTest, ImagesAreAcceptedByExtensionAndContentAndRefusalsKeepTheirReasons) {
    CImage2PDFPart& part = Page();
    // The two upper-case extensions check that the comparison ignores case.
    const std::wstring photo = Image("PHOTO.JPG");
    const std::wstring scan = Image("scan.TIFF");
    const std::wstring pngAsJpg = FromUtf8(
        image2pdf_testing::MakeImage(m_in.path() / "png.png", {"-size", "8x8", "xc:blue"}).string());
    // PNG content under a .jpg name is accepted: the extension must be a known one and the content
    // a readable image, but the two need not agree.
    fs::rename(ToUtf8(pngAsJpg), m_in.path() / "png-named.jpg");
    m_in.WriteFile("text.png", "not an image");
    const std::wstring text = FromUtf8((m_in.path() / "text.png").string());
    // None of these three files holds an image either, yet they are expected under the
    // unsupported-format reason, which shows that the extension is judged before the content.
    const std::wstring jpe = FromUtf8(m_in.WriteFile("a.jpe", "x").string());
    const std::wstring webp = FromUtf8(m_in.WriteFile("a.webp", "x").string());
    const std::wstring bare = FromUtf8(m_in.WriteFile("noextension", "x").string());
    // Opening a FIFO for reading would wait for a writer that never comes.
    const fs::path fifoPath = m_in.path() / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);
    const std::wstring fifo = FromUtf8(fifoPath.string());
    // photo is offered twice in one call: the first is listed and the second is refused as a
    // duplicate, so the duplicate check also covers files added earlier in the same call.
    part.LoadFiles(
        {photo, scan, FromUtf8((m_in.path() / "png-named.jpg").string()), text, jpe, webp, bare, fifo, photo});
    EXPECT_EQ(part.failures[SDlgMain::kReasonUnreadableName], std::vector<std::wstring>{fifo});
    EXPECT_EQ(part.failures[L"不支持该文件格式"], (std::vector<std::wstring>{jpe, webp, bare}));
    EXPECT_EQ(part.failures[L"图片解析异常"], std::vector<std::wstring>{text});
    EXPECT_EQ(part.failures[L"已存在重复文件"], std::vector<std::wstring>{photo});
    EXPECT_EQ(Order(), (std::vector<std::wstring>{L"PHOTO.JPG", L"scan.TIFF", L"png-named.jpg"}));
    MSG msg{};
    // Stays 0 if no done message was posted, which makes the check after the loop fail. The loop
    // empties the main window's queue and keeps the lParam of the last such message.
    LPARAM doneModule = 0;
    while (PeekMessageW(&msg, Main()->GetHwnd(), 0, 0, PM_REMOVE)) {
        if (msg.message == SDlgMain::kMsgLoadFilesDone) doneModule = msg.lParam;
    }
    EXPECT_EQ(doneModule, 10);
    // A refused file's path can be offered again: it is not left among the listed ones.
    EXPECT_FALSE(part.GetAdapter()->rows.HasPath(text));
    // The list takes the place of the drop button only once the UI has been updated after loading.
    part.UpdateListUi();
    EXPECT_TRUE(part.FindChildByName(L"divFileList")->IsVisible());
    EXPECT_FALSE(part.FindChildByName(L"btnDropfile")->IsVisible());
}

// A picture that cannot be read for want of permission says so, as a run would, instead of
// "图片解析异常" (the permission bits hold for this thread, also as root).
TEST_F(CImage2PDFPartTest, APictureWithoutReadPermissionIsRefusedForIt) {
    CImage2PDFPart& part = Page();
    const std::wstring locked = Image("locked.png");
    fs::permissions(ToUtf8(locked), fs::perms::none);
    {
        const testing_support::ScopedFileAccessChecks checks;
        // Stops the test if the checks cannot be held, since root could otherwise read the file
        // and the refusal would not happen.
        ASSERT_TRUE(checks.Hold());
        part.LoadFiles({locked});
    }
    // Compares the whole map, so the file must be filed under this one reason and no other.
    EXPECT_EQ(part.failures, (FailureMap{{L"权限不足", {locked}}}));
    EXPECT_FALSE(part.GetAdapter()->rows.HasPath(locked));
}

TEST_F(CImage2PDFPartTest, RowsShowSizeAndOrderButtonsAndMoveUpAndDown) {
    CImage2PDFPart& part = Page();
    part.LoadFiles({Image("a.png", "40x30"), Image("b.png", "7x9"), Image("c.png", "12x5")});
    part.UpdateListUi();
    // The first row has nothing above it and the last nothing below, so each lacks one of the two
    // buttons; the middle row has both.
    const struct {
        const wchar_t* rect;
        bool up;
        bool down;
    } kRows[] = {{L"40*30", false, true}, {L"7*9", true, true}, {L"12*5", true, false}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        SOUI::SItemPanel* panel = Panel(row);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Find(panel, L"itemImageRect")->GetWindowText().str(), kRows[row].rect);
        EXPECT_EQ(!Find(panel, L"btnMoveUp")->IsDisabled(), kRows[row].up);
        EXPECT_EQ(!Find(panel, L"btnMoveDown")->IsDisabled(), kRows[row].down);
        EXPECT_FALSE(Find(panel, L"btnLvStart")->IsDisabled());
    }
    // A converting row cannot be moved, its neighbours still may.
    part.GetAdapter()->rows.At(1)->stage = StageWorking;
    // Panel() is called afresh here so that the new stage reaches the buttons.
    EXPECT_TRUE(Find(Panel(1), L"btnMoveUp")->IsDisabled());
    EXPECT_TRUE(Find(Panel(1), L"btnMoveDown")->IsDisabled());
    // Back to idle before the moves below, which shift this row as well.
    part.GetAdapter()->rows.At(1)->stage = StageIdle;

    CImage2PDFAdapter& adapter = *part.GetAdapter();
    // Moving the first row up or the last row down has no place to go and must leave the order as
    // it is.
    adapter.MoveRowUp(0);
    adapter.MoveRowDown(2);
    EXPECT_EQ(Order(), (std::vector<std::wstring>{L"a.png", L"b.png", L"c.png"}));
    // From a, b, c: moving row 2 up gives a, c, b, and then moving row 0 down swaps a with c and
    // gives c, a, b.
    adapter.MoveRowUp(2);
    EXPECT_EQ(Order(), (std::vector<std::wstring>{L"a.png", L"c.png", L"b.png"}));
    adapter.MoveRowDown(0);
    EXPECT_EQ(Order(), (std::vector<std::wstring>{L"c.png", L"a.png", L"b.png"}));
    EXPECT_EQ(part.FindChildCtrlHeader(L"listViewHeader") != nullptr, true);
    // The widgets must follow the data: the first panel now shows the row that was loaded last.
    EXPECT_EQ(CImage2PDFPartTest::Find(Panel(0), L"itemFileName")->GetWindowText().str(), L"c.png");
}

TEST_F(CImage2PDFPartTest, TheOptionsFollowTheirBoxesAndOnePdfDisablesTheRowsStartButtons) {
    CImage2PDFPart& part = Page();
    part.LoadFiles({Image("a.png"), Image("b.png")});
    part.UpdateListUi();
    // A reference to the controller's own settings, so the pointers in kBoxes see each change as
    // the page makes it.
    const CImage2PDFOutParam& settings = part.GetController().settings;
    const struct {
        const wchar_t* box;
        const int32_t* value;
    } kBoxes[] = {{L"checkCompressImage", &settings.iscompressimage},
                  {L"checkUniformWidth", &settings.isuniformwidth},
                  {L"checkOutputSinglePDF", &settings.isoutputsinglepdf}};
    for (const auto& b : kBoxes) {
        SCOPED_TRACE(ToUtf8(b.box));
        SOUI::SWindow* box = part.FindChildByName(b.box);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(*b.value, 0);
        // Setting the check and then firing the command acts out a click on the box; the setting
        // is read only after both.
        box->SetCheck(TRUE);
        box->FireCommand();
        EXPECT_EQ(*b.value, 1);
    }
    // The loop has left isoutputsinglepdf at 1. With all rows going into one PDF, a row cannot be
    // started by itself.
    EXPECT_TRUE(Find(Panel(0), L"btnLvStart")->IsDisabled());
    EXPECT_TRUE(Find(Panel(1), L"btnLvStart")->IsDisabled());
    SOUI::SWindow* single = part.FindChildByName(L"checkOutputSinglePDF");
    // Clearing the box must give the rows their start buttons back, not just reset the setting.
    single->SetCheck(FALSE);
    single->FireCommand();
    EXPECT_EQ(settings.isoutputsinglepdf, 0);
    EXPECT_FALSE(Find(Panel(0), L"btnLvStart")->IsDisabled());
}

TEST_F(CImage2PDFPartTest, LeavingAsksEmptiesTheListAndKeepsTheOptions) {
    CImage2PDFPart& part = Page();
    part.LoadFiles({Image("a.png"), Image("b.png"), Image("c.png")});
    part.UpdateListUi();
    // The header carries the number of rows in full-width brackets, and loses it again once the
    // list is empty.
    EXPECT_EQ(part.FindChildCtrlHeader(L"listViewHeader")->GetItem(0)->strText.str(), L"   文件名称（3）");
    part.GetController().settings.isuniformwidth = 1;
    // The prepared answer to the message box. With 2 the switch is refused and the three rows
    // stay; with 1 it is allowed and the list is emptied.
    boxAnswer = 2;
    EXPECT_FALSE(part.ConfirmSwitch(L"图片压缩"));
    EXPECT_EQ(part.GetAdapter()->getCount(), 3);
    boxAnswer = 1;
    EXPECT_TRUE(part.ConfirmSwitch(L"图片压缩"));
    EXPECT_EQ(part.GetAdapter()->getCount(), 0);
    EXPECT_EQ(part.FindChildCtrlHeader(L"listViewHeader")->GetItem(0)->strText.str(), L"   文件名称");
    EXPECT_TRUE(part.FindChildByName(L"btnDropfile")->IsVisible());
    EXPECT_TRUE(part.FindChildByName(L"winParamRight")->IsDisabled());
    // A second object that loads from the file, so it proves the option was saved and not merely
    // kept in the controller's memory.
    CImage2PDFOutParam saved;
    saved.Load();
    EXPECT_EQ(saved.isuniformwidth, 1);
}

}  // namespace
