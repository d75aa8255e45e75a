/*
 * Drives the real PDF-to-image page through its window: files are loaded, rows and parameters are
 * inspected, and conversions run to real pictures on disk. The fixture's constructor installs a
 * module factory that builds the page with known settings, plus recorders for opened folders and
 * usage events. Page() shows the module and so gives access to the page, Load() adds rows and
 * draws them, and ConvertAll() presses the start button and pumps messages until the batch ends.
 * Tests that need other formats or resolutions set them before the page is first shown.
 */
#include "CPDF2ImagePart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CStatisticsQueue.h"
#include "FifoWatch.h"
#include "FakeStatistics.h"
#include "GsTestSupport.h"
#include "ImageMissionSupport.h"
#include "MainWindowFixture.h"
#include "MessagePump.h"
#include "SComboBoxEx.h"
#include "SItemPanel.h"
#include "SMCListViewEx.h"
#include "Shell.h"
#include "TestOutput.h"
#include "TextConvert.h"
#include "UsageStatistics.h"

namespace {

namespace fs = std::filesystem;
using image_mission_test::CopyFixture;
using image_mission_test::FilesIn;
using image_mission_test::Wide;
using pdf_image_test::Mode;
using shell_testing::MainWindowFixture;
using ItemPtr = std::shared_ptr<CPDF2ImageItem>;

// The entry expected in `boxes` when a finished run shows its report.
constexpr const wchar_t* kTipBox = L"LAYOUT:XML_TIPBOXH";

// A PDF whose page tree holds no page.
fs::path ZeroPagePdf(const fs::path& file) {
    // Object 1 is the catalog and object 2 an empty page tree. The structure is well formed, so a
    // refusal comes from the missing pages and not from damaged bytes.
    pdf_fixtures::WritePdf(file, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    return file;
}

// The real PDF-to-image page on the off-screen main window, writing into m_out; the other
// modules record. Boxes are answered by the fixture and listed in `boxes`; what the shell opens
// is listed in `opened`.
class CPDF2ImagePartTest : public MainWindowFixture {
protected:
    // Members are initialised before this body runs, so the folders and fakes used here already
    // exist. The factory lambda runs later, when a module is shown.
    CPDF2ImagePartTest() {
        gs_test::UseBuiltWorker();
        GlobalSetting::Instance().doneCreatDir = false;
        // The shared selection is static state that outlives a test; without the reset here and in
        // the destructor, one test's "apply to all" would change the rows of the next.
        SharedPageSelection::ResetForTesting();
        CModuleRegistry::SetFactoryForTesting([this](int id, SDlgMain* main, SOUI::SCtrlPart* part) -> IModulePart* {
            if (id == CModuleRegistry::kPdfToImage) {
                // The fixture keeps a plain pointer and does not delete the page.
                page = new CPDF2ImagePart(main, part);
                CPDF2ImageOutParam& settings = page->GetController().settings;
                // The settings are filled in before the page is handed back, so its controls can
                // show them from the start. The folder ends in a slash.
                settings.outputdir = Wide(m_out.path()) + L"/";
                settings.outputType = 1;
                settings.picfmt = picfmt;
                settings.outputdpi = dpi;
                settings.islongpic = 0;
                // Hands the folder back unchanged, so the output stays in m_out.
                page->GetController().SetOutputFolderCheck([](const std::wstring& folder) { return folder; });
                return page;
            }
            auto* module = new shell_testing::RecordingModule(id, main, part);
            modules[id] = module;
            return module;
        });
        // Keeps the second string, the file or folder to be opened; the other two are ignored.
        win32::SetShellExecuteRecorder([this](const std::wstring&, const std::wstring& file, const std::wstring&) {
            opened.push_back(file);
        });
        // The addresses of two members are handed over, so they must be taken back before the
        // fixture is gone.
        SetStatisticsInterfacesForTesting(&config, &statistics);
    }
    // Order matters: the queue is drained while the fakes are still installed, and only then are
    // the interfaces reset. This body runs before the members are destroyed, so no queued event
    // meets a dead fake.
    ~CPDF2ImagePartTest() override {
        CStatisticsQueue::Instance().Drain();
        ResetStatisticsInterfacesForTesting();
        win32::SetShellExecuteRecorder({});
        SharedPageSelection::ResetForTesting();
    }

    // `page` is null until the factory has run, so tests reach the page through here. Later calls
    // give the same page with its rows and settings kept.
    CPDF2ImagePart& Page() {
        ShowModule(CModuleRegistry::kPdfToImage);
        return *page;
    }
    // A missing child gives a marker text instead of a null dereference, so the comparison fails
    // with a readable value.
    std::wstring Text(SOUI::SWindow* root, const wchar_t* name) {
        SOUI::SWindow* w = root->FindChildByName(name, -1);
        return w != nullptr ? w->GetWindowText().str() : L"<missing>";
    }
    // Copies a fixture into m_in under a new name, so one source PDF can serve as several distinct
    // files and the original stays untouched.
    std::wstring In(const std::string& fixture, const std::string& name) {
        return Wide(CopyFixture(fixture, m_in.path() / name));
    }
    // Loads and shows the rows, laid out, with every visible row drawn.
    SOUI::SMCListViewEx* Load(const std::vector<std::wstring>& paths) {
        // The steps build on each other: pending messages are handled after loading, UpdateListUi
        // brings the list into view, and the layout gives it a size before its visible rows are
        // drawn. The result is null when the list is not found, so callers assert on it.
        CPDF2ImagePart& part = Page();
        part.LoadFiles(paths);
        win32::PumpPending();
        part.UpdateListUi();
        Main()->UpdateLayout();
        auto* list = part.FindChildMCListViewEx(L"divListView");
        part.GetAdapter()->notifyDataSetChanged();
        if (list != nullptr) list->UpdateVisibleItems();
        return list;
    }
    // Clicks the start button and answers the window's messages until the run's report.
    bool ConvertAll() {
        // The caption must change to the cancel text as soon as the command returns, before any
        // message is pumped, which shows that the run has started.
        CPDF2ImagePart& part = Page();
        SOUI::SWindow* button = part.FindChildByName(L"btnConvert");
        button->FireCommand();
        EXPECT_EQ(button->GetWindowText().str(), L"取消转换");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The messages have to be pumped here because the test occupies the window's thread. After
        // 60 seconds the loop gives up and the method returns false, so a stuck run fails the test
        // instead of hanging it.
        while (part.GetBatch().batchRunning && std::chrono::steady_clock::now() < deadline) {
            win32::PumpPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !part.GetBatch().batchRunning;
    }

    // Drains first, so events still waiting in the queue have reached the fake before its list is
    // read.
    std::vector<services_testing::SentEvent> SentEvents() {
        CStatisticsQueue::Instance().Drain();
        return statistics.Sent();
    }

    services_testing::FakeServerConfig config;
    services_testing::FakeAccountStatistics statistics;
    // Sources lie in m_in and results in m_out, so a listing of m_out shows nothing but output.
    testing_support::TempDir m_in;
    testing_support::TempDir m_out;
    CPDF2ImagePart* page = nullptr;
    std::vector<std::wstring> opened;
    // Both values are read when the factory builds the page. A test that wants others must set
    // them before its first call of Page() or Load(); later changes have no effect on the page's
    // settings.
    int picfmt = 1;
    int dpi = 72;
};

// Eight paths give two rows and six refusals. X.PDF is taken, so the case of the extension does
// not matter, while photo.jpg is refused by its name although it holds a real PDF. The last path
// repeats the first and counts as a duplicate. Within a reason, files keep the order in which they
// were given.
TEST_F(CPDF2ImagePartTest, LoadingTakesReadablePdfsAndFilesTheRestUnderTheirReasons) {
    const std::wstring five = In("five.pdf", "five.pdf");
    const std::wstring upper = In("five.pdf", "X.PDF");
    const std::wstring locked = In("encrypted.pdf", "locked.pdf");
    const std::wstring cut = In("cut.pdf", "cut.pdf");
    const std::wstring fake = In("fake.pdf", "fake.pdf");
    const std::wstring zero = Wide(ZeroPagePdf(m_in.path() / "zero.pdf"));
    const std::wstring photo = In("five.pdf", "photo.jpg");
    CPDF2ImagePart& part = Page();
    part.LoadFiles({five, upper, locked, cut, fake, zero, photo, five});
    EXPECT_EQ(part.failures[L"PDF解析异常"], (std::vector<std::wstring>{locked, cut, fake, zero}));
    EXPECT_EQ(part.failures[L"不支持该文件格式"], std::vector<std::wstring>{photo});
    EXPECT_EQ(part.failures[L"已存在重复文件"], std::vector<std::wstring>{five});
    ASSERT_EQ(part.GetAdapter()->getCount(), 2);
    const LoadNotices notices = TakeLoadNotices();
    EXPECT_EQ(notices.filesLoaded, 2);
    EXPECT_EQ(notices.doneModule, 9);
    // A refused file leaves its path free: the list holds only what it shows.
    EXPECT_FALSE(part.GetAdapter()->rows.HasPath(locked));

    SOUI::SWindow* header = part.FindChildByName(L"divFakeListHeader");
    EXPECT_EQ(header->GetWindow(SOUI::GSW_FIRSTCHILD)->GetWindowText().str(), L"文件名称");
    // Loading alone leaves the header as it was; the count appears with UpdateListUi. RemoveAll
    // further down needs no such call: it restores the plain title, the drop button and the
    // disabled parameters itself.
    part.UpdateListUi();
    EXPECT_EQ(header->GetWindow(SOUI::GSW_FIRSTCHILD)->GetWindowText().str(), L"文件名称（2）");
    EXPECT_TRUE(part.FindChildByName(L"divFileList")->IsVisible());
    EXPECT_FALSE(part.FindChildByName(L"winParamRight")->IsDisabled());
    part.GetAdapter()->RemoveAll();
    EXPECT_EQ(header->GetWindow(SOUI::GSW_FIRSTCHILD)->GetWindowText().str(), L"文件名称");
    EXPECT_TRUE(part.FindChildByName(L"btnDropfile")->IsVisible());
    EXPECT_TRUE(part.FindChildByName(L"winParamRight")->IsDisabled());
}

TEST_F(CPDF2ImagePartTest, AFifoNamedLikeAPdfIsRefusedUnopenedAsAnUnreadableName) {
    const std::wstring five = In("five.pdf", "five.pdf");
    const fs::path fifo = m_in.path() / "x.pdf";
    // Opening a FIFO to read normally blocks until a writer comes, which would freeze loading. The
    // file type must therefore be found out without opening it; the watch reports whether anyone
    // did.
    pdf_image_test::FifoWatch watch(fifo);
    ASSERT_TRUE(watch.Made());
    CPDF2ImagePart& part = Page();
    part.LoadFiles({Wide(fifo), five});
    EXPECT_EQ(part.failures[SDlgMain::kReasonUnreadableName], std::vector<std::wstring>{Wide(fifo)});
    EXPECT_EQ(part.GetAdapter()->getCount(), 1);
    EXPECT_FALSE(watch.Opened());
}

// Puts one row into each stage by writing to its item directly, then compares texts and buttons
// with kRows. The folder button is enabled for the finished row alone, while removing and
// selecting are barred for the running row alone.
TEST_F(CPDF2ImagePartTest, RowsShowPagesSelectionAndTheButtonsTheirStageAllows) {
    std::vector<std::wstring> paths;
    for (const char* name : {"idle", "working", "done", "failed"}) paths.push_back(In("five.pdf", std::string(name) + ".pdf"));
    SOUI::SMCListViewEx* list = Load(paths);
    ASSERT_NE(list, nullptr);
    const auto items = Page().GetAdapter()->rows.Snapshot();
    // Ten pages are asked of a five-page file, so the button reads 前5页: the number is cut to what
    // the file has.
    items[0]->SetPageSelection(Mode("first", 10));
    items[1]->stage = StageWorking;
    items[1]->missionState = MissionActive;
    items[1]->SetPageSelection(Mode("odd"));
    items[2]->stage = StageDone;
    items[2]->missionState = MissionEnded;
    items[2]->SetPageSelection(Mode("custom", 1, 1, L"2,4-5"));
    items[3]->stage = StageFailed;
    items[3]->missionState = MissionEnded;
    items[3]->errorCode = -1;
    items[3]->errorText = L"渲染PDF页面失败";
    // Pages 9-12 do not exist in a five-page file; the selection then covers the whole file, shown
    // as 共5页 instead of the typed range.
    items[3]->SetPageSelection(Mode("custom", 1, 1, L"9-12"));
    const struct {
        const wchar_t* selection;
        const wchar_t* shared;  // while the first 10 pages apply to all
        bool open;
        bool remove;
        bool select;
    } kRows[] = {
        {L"前5页", L"前5页", false, true, true},
        {L"奇数页", L"前5页", false, false, false},
        {L"自定义:2,4-5", L"前5页", true, true, true},
        {L"自定义:共5页", L"前5页", false, true, true},
    };
    // The third pass repeats the first to show that a shared selection merely covers the rows' own
    // ones: once it is switched off, their texts return.
    for (bool shared : {false, true, false}) {
        SharedPageSelection::Assign(Mode("first", 10));
        ApplyPageSelectionToAll() = shared;
        // Items changed behind the adapter's back do not redraw by themselves; the notice and the
        // update of visible rows bring the new state into the panels.
        Page().GetAdapter()->notifyDataSetChanged();
        list->UpdateVisibleItems();
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(testing::Message() << "row " << row << (shared ? " shared" : " own"));
            SOUI::SItemPanel* panel = list->GetItemPanel(row);
            ASSERT_NE(panel, nullptr);
            auto find = [panel](const wchar_t* name) { return panel->FindChildByName(name, -1); };
            const auto& want = kRows[row];
            EXPECT_EQ(Text(panel, L"itemPageCount"), L"5");
            // While the selection is shared, every row shows the first pages, even the running
            // one. The enabled states below are expected to be the same in either mode.
            EXPECT_EQ(Text(panel, L"btnSelectPage"), shared ? want.shared : want.selection);
            EXPECT_EQ(!find(L"btn_lvopenfiledir")->IsDisabled(), want.open);
            EXPECT_EQ(!find(L"btnLvRemove")->IsDisabled(), want.remove);
            EXPECT_EQ(!find(L"btnSelectPage")->IsDisabled(), want.select);
        }
    }
    // The running row is left for the workers of other tests to find no more.
    items[1]->stage = StageIdle;
    // Stage and mission state were set as a pair above and go back as a pair.
    items[1]->missionState = MissionNone;
}

// A range wider than its button ends in "…" there; the whole range is the button's tooltip.
TEST_F(CPDF2ImagePartTest, ALongRangeIsCutOnItsButtonAndWholeInItsTooltip) {
    // Forty pages are needed because the range reaches page 40; in a shorter file the text would
    // not stay as typed.
    const fs::path forty = m_in.path() / "forty.pdf";
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(forty, 40, 100, 100));
    SOUI::SMCListViewEx* list = Load({Wide(forty), In("five.pdf", "short.pdf")});
    ASSERT_NE(list, nullptr);
    const auto items = Page().GetAdapter()->rows.Snapshot();
    items[0]->SetPageSelection(Mode("custom", 1, 1, L"1,3,5,7,9-12,20,33-40"));
    Page().GetAdapter()->notifyDataSetChanged();
    list->UpdateVisibleItems();
    const std::wstring full = L"自定义:1,3,5,7,9-12,20,33-40";
    SOUI::SWindow* cut = list->GetItemPanel(0)->FindChildByName(L"btnSelectPage", -1);
    ASSERT_NE(cut, nullptr);
    const std::wstring shown = cut->GetWindowText().str();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), L'\u2026');
    EXPECT_LT(shown.size(), full.size());
    // The ellipsis is a single character, so leaving out the last one compares just the kept text
    // with the head of the full range.
    EXPECT_EQ(full.compare(0, shown.size() - 1, shown, 0, shown.size() - 1), 0) << "not a head of the range";
    EXPECT_EQ(cut->GetToolTipText().str(), full);
    SOUI::SWindow* whole = list->GetItemPanel(1)->FindChildByName(L"btnSelectPage", -1);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetWindowText().str(), L"全部");
    // A text that fits gets no tooltip, so the second row guards against one being set regardless
    // of width.
    EXPECT_TRUE(whole->GetToolTipText().IsEmpty());
}

TEST_F(CPDF2ImagePartTest, TheSelectionButtonEditsItsRowAndOnlyOkKeepsTheChoice) {
    SOUI::SMCListViewEx* list = Load({In("five.pdf", "a.pdf"), In("five.pdf", "b.pdf")});
    ASSERT_NE(list, nullptr);
    int answer = 8;
    std::vector<int> pagesSeen;
    // `answer` is captured by reference, so one hook serves both clicks. The page count is noted
    // before the selection is overwritten: the dialog must receive the row's own count, 5.
    Page().GetAdapter()->SetPageDialogForTesting([&](PdfPageSelection& selection) {
        pagesSeen.push_back(selection.pageCount);
        selection = Mode("even");
        // The assignment replaces the whole selection, so it is fitted to the five pages again.
        FitSelectionToPageCount(selection, 5);
        return answer;
    });
    auto selectButton = [&](int row) { return list->GetItemPanel(row)->FindChildByName(L"btnSelectPage", -1); };
    selectButton(0)->FireCommand();
    list->UpdateVisibleItems();
    EXPECT_EQ(Text(list->GetItemPanel(0), L"btnSelectPage"), L"全部");
    answer = 1;
    selectButton(1)->FireCommand();
    list->UpdateVisibleItems();
    EXPECT_EQ(Text(list->GetItemPanel(0), L"btnSelectPage"), L"全部");
    EXPECT_EQ(Text(list->GetItemPanel(1), L"btnSelectPage"), L"偶数页");
    EXPECT_EQ(pagesSeen, (std::vector<int>{5, 5}));
}

TEST_F(CPDF2ImagePartTest, TheLastHeaderCellIsAsWideAsTheListsScrollBarWhileItShows) {
    std::vector<std::wstring> paths;
    // Sixteen rows are more than the list can show at once, which brings up the vertical scroll
    // bar.
    for (int i = 0; i < 16; ++i) paths.push_back(In("five.pdf", "many" + std::to_string(i) + ".pdf"));
    SOUI::SMCListViewEx* list = Load(paths);
    ASSERT_NE(list, nullptr);
    SOUI::SWindow* filler = Page().FindChildByName(L"header_empty_item");
    ASSERT_NE(filler, nullptr);
    ASSERT_TRUE(list->HasScrollBar(TRUE));
    EXPECT_GT(list->GetSbWidth(), 0);
    // Load() lays the window out before it draws the rows, so the header cell needs another layout
    // to take the width of a bar that appeared with them.
    Main()->UpdateLayout();
    EXPECT_EQ(filler->GetWindowRect().Width(), list->GetSbWidth());

    // Back to a single row on the same list: the bar goes, and the cell must shrink to 0 rather
    // than keep its old width.
    Page().GetAdapter()->RemoveAll();
    Load({In("five.pdf", "one.pdf")});
    EXPECT_FALSE(list->HasScrollBar(TRUE));
    Main()->UpdateLayout();
    EXPECT_EQ(filler->GetWindowRect().Width(), 0);
}

TEST_F(CPDF2ImagePartTest, TheParametersShowTheSettingsAndTheUsersChoicesGoBackIntoThem) {
    // Set before Page(), since the factory copies them into the settings. 100 is within the
    // accepted range but is not an entry of the box.
    picfmt = 1;
    dpi = 100;  // none of the five
    CPDF2ImagePart& part = Page();
    auto radio = [&part](const wchar_t* name) { return part.FindChildByName(name); };
    EXPECT_FALSE(radio(L"radioPicFmtJPG")->IsChecked());
    EXPECT_TRUE(radio(L"radioPicFmtPNG")->IsChecked());
    SOUI::SComboBoxEx* combo = part.FindChildComboBoxEx(L"cbxPDFOutputDPI");
    ASSERT_NE(combo, nullptr);
    // No entry is selected for 100 dpi, and the setting keeps its value: showing the parameters
    // must not round it to a listed resolution.
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetCount(), 5);
    EXPECT_EQ(part.GetController().settings.outputdpi, 100);
    EXPECT_FALSE(part.FindChildByName(L"checkOutputLongPicture")->IsChecked());

    // The buttons store 0 for JPG, 1 for PNG and 2 for BMP. BMP is pressed first, so the later 0
    // is a real change and not a leftover.
    radio(L"radioPicFmtBMP")->FireCommand();
    EXPECT_EQ(part.GetController().settings.picfmt, 2);
    radio(L"radioPicFmtJPG")->FireCommand();
    EXPECT_EQ(part.GetController().settings.picfmt, 0);
    // SetCheck sets the mark and FireCommand then reports the click; the setting is checked after
    // both.
    part.FindChildByName(L"checkOutputLongPicture")->SetCheck(TRUE);
    part.FindChildByName(L"checkOutputLongPicture")->FireCommand();
    EXPECT_EQ(part.GetController().settings.islongpic, 1);

    const struct {
        int item;
        // An index picks the resolution, so item 3 stores 288. Index 7 lies past the five entries
        // and stores 48, the first one; as 384 was stored just before, keeping the old value would
        // be noticed.
        int dpi;
    } kPicks[] = {{0, 48}, {1, 96}, {2, 192}, {3, 288}, {4, 384}, {7, 48}};
    for (const auto& pick : kPicks) {
        SCOPED_TRACE(pick.item);
        SOUI::EventCBSelChange evt(combo);
        // The event is built by hand, so it can carry an index that a user could not pick.
        evt.nCurSel = pick.item;
        combo->FireEvent(evt);
        EXPECT_EQ(part.GetController().settings.outputdpi, pick.dpi);
    }
    EXPECT_EQ(combo->GetCurSel(), 0);  // the guard put the combo back on its first item
}

// Runs the batch twice on the same rows, first with one picture a page, then with long pictures.
// The second name holds a space, a format directive, quotes and Chinese text, which must come
// through unchanged into the names of the output.
TEST_F(CPDF2ImagePartTest, ConvertsSinglePagesAndLongPicturesAndOpensWhatItMade) {
    picfmt = 1;
    dpi = 72;
    const std::wstring first = In("five.pdf", "first one.pdf");
    const std::wstring second = In("five.pdf", "第二 %s \"q\".pdf");
    const std::wstring locked = In("encrypted.pdf", "locked.pdf");
    SOUI::SMCListViewEx* list = Load({first, second, locked});
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(Page().GetAdapter()->getCount(), 2);
    EXPECT_EQ(Page().failures[L"PDF解析异常"], std::vector<std::wstring>{locked});
    PdfPageSelection odd = Mode("odd");
    odd.rangeText = L"odd";  // as the dialog leaves it
    // Set on the row itself, so the first file still converts whole. The pictures keep their page
    // numbers: 1, 3 and 5, not 1 to 3.
    Page().GetAdapter()->rows.At(1)->SetPageSelection(odd);

    boxAnswer = 1;  // "前往导出文件夹"
    // Drops what loading may have shown, so that the list holds the run's own boxes.
    boxes.clear();
    ASSERT_TRUE(ConvertAll());
    EXPECT_EQ(boxes, std::vector<std::wstring>{kTipBox});
    EXPECT_EQ(FilesIn(m_out.path() / "first one"), (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png", "5.png"}));
    EXPECT_EQ(FilesIn(m_out.path() / "第二 %s \"q\""), (std::vector<std::string>{"1.png", "3.png", "5.png"}));
    EXPECT_EQ(Text(Page().partWindow, L"btnConvert"), L"批量转换");
    // Two files were converted but one folder is opened, that of the first row.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(fs::equivalent(ToUtf8(opened[0]), m_out.path() / "first one"));

    // The setting is written directly and the check mark is set to match, so page and settings
    // agree when the run starts.
    Page().GetController().settings.islongpic = 1;
    Page().FindChildByName(L"checkOutputLongPicture")->SetCheck(TRUE);
    ASSERT_TRUE(ConvertAll());
    // The long pictures lie beside the folders of the first run, which stay in place.
    EXPECT_EQ(FilesIn(m_out.path()), (std::vector<std::string>{"first one", "first one.png", "第二 %s \"q\"",
                                                               "第二 %s \"q\".png"}));
    const pdf_image_test::ImageFacts joined = pdf_image_test::ReadImageFacts(m_out.path() / "first one.png");
    // At 72 dpi a point is a pixel. Five pages of 200 joined top to bottom give 1000, and the
    // three odd pages of the second file give 600.
    EXPECT_EQ(joined.width, 200);
    EXPECT_EQ(joined.height, 1000);
    EXPECT_EQ(pdf_image_test::ReadImageFacts(m_out.path() / "第二 %s \"q\".png").height, 600);
    // The long picture is shown in its folder.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(fs::equivalent(ToUtf8(opened[1]), m_out.path()));
    // One usage event per converted file, naming this module.
    const auto events = SentEvents();
    // Two files in two runs make four events. The locked file never became a row and sends none.
    EXPECT_EQ(events.size(), 4u);
    for (const auto& event : events) {
        EXPECT_NE(event.json.find(L"\"function_module\":\"PDF_image\""), std::wstring::npos) << event.json;
        EXPECT_NE(event.json.find(L"\"export_format\":\"pdf\""), std::wstring::npos) << event.json;
        EXPECT_NE(event.json.find(L"\"result\":\"1\""), std::wstring::npos) << event.json;
    }
    // No source changed.
    EXPECT_EQ(pdf_fixtures::ReadBytes(ToUtf8(first)),
              pdf_fixtures::ReadBytes(image_mission_test::Fixture("five.pdf")));
}

// Each converted file sends its own usage event: this module's name, "pdf" for both formats, and
// for a failure the code and reason of the row as the cause.
TEST_F(CPDF2ImagePartTest, AFailedFilesUsageEventCarriesItsCodeAndReason) {
    // A plain file takes the name that the folder for blocked.pdf would need, so that folder
    // cannot be made and the row fails with -3.
    std::ofstream(m_out.path() / "blocked") << "mine";
    const std::wstring blocked = In("five.pdf", "blocked.pdf");
    const std::wstring fine = In("five.pdf", "fine.pdf");
    ASSERT_NE(Load({blocked, fine}), nullptr);
    boxAnswer = 2;  // the report: no folder opened
    ASSERT_TRUE(ConvertAll());
    EXPECT_TRUE(opened.empty());
    // The file in the way must keep its content, and the failure must not stop the batch: fine.pdf
    // still gives its five pictures.
    EXPECT_EQ(pdf_fixtures::ReadBytes(m_out.path() / "blocked"), "mine");
    EXPECT_EQ(FilesIn(m_out.path() / "fine").size(), 5u);

    const auto events = SentEvents();
    ASSERT_EQ(events.size(), 2u);
    // Matched as one run of text, so these five fields must stand next to each other in this
    // order. The cause is the code, a space and the reason.
    const std::wstring failed =
        L"\"cause\":\"-3 输出路径错误\",\"export_format\":\"pdf\",\"function_module\":\"PDF_image\","
        L"\"material_phonology\":\"pdf\",\"result\":\"0\"";
    const std::wstring succeeded =
        L"\"cause\":\"\",\"export_format\":\"pdf\",\"function_module\":\"PDF_image\","
        L"\"material_phonology\":\"pdf\",\"result\":\"1\"";
    // The events are counted by kind instead of by position, so the test does not depend on which
    // file reports first. One of each rules out two events for the same outcome.
    int failures = 0, successes = 0;
    for (const auto& event : events) {
        if (event.json.find(failed) != std::wstring::npos) ++failures;
        if (event.json.find(succeeded) != std::wstring::npos) ++successes;
    }
    EXPECT_EQ(failures, 1) << events[0].json << "\n" << events[1].json;
    EXPECT_EQ(successes, 1);
}

}  // namespace
