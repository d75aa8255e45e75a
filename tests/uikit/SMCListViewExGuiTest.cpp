/*
 * Drives the multi-column list view with real pointer input on an X display. Motion and button
 * events are injected through the XTest extension, reach the GTK window behind the host and arrive
 * at the list as messages, so the tests pump until the expected state appears. ListGuiTest opens
 * the display and shows a host, and skips the test where there is no display. One fixture built on
 * it uses a plain list of 300 rows for scrolling and selection, the other a styled file list whose
 * row colours and column edges are compared.
 */
#include "SMCListViewEx.h"
#include "TestOutput.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/PaintTestPixels.h"
#include "../support/KitTestApp.h"
#include "KitTestApp.h"
#include "McRowsAdapter.h"
#include "MessagePump.h"
#include "SBitmap.h"
#include "SDisplaySetup.h"
#include "SGtkPresenter.h"
#include "SHostWnd.h"
#include "SMcAdapterBaseEx.h"
#include "Screen.h"
#include "WidgetRegistration.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::SHostWnd;
using SOUI::SMCListViewEx;
using testing_support::PumpUntil;

namespace {

// The pointer to a client point of `host`.
void MoveTo(Display* display, SHostWnd& host, const CPoint& client) {
    // Show has already asserted that the host is presented by GTK, which is why the result of the
    // cast is used unchecked.
    auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(host.GetPresenter());
    int x = 0, y = 0;
    // XTest wants positions on the screen, so the window's origin is added to the client point.
    // With the window at (10, 10), client (200, 200) becomes (210, 210).
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(presenter->GetGtkWindow())), &x, &y);
    XTestFakeMotionEvent(display, -1, x + client.x, y + client.y, CurrentTime);
    // Xlib buffers requests. Without the flush the motion could stay in the buffer while the test
    // waits for its effect.
    XFlush(display);
}

// A real press and release of `button` (1 left, 5 wheel down) where the pointer is.
void Button(Display* display, unsigned button) {
    // Nothing here waits for the click to arrive, so callers pump until they see what it did.
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
}

// Shows `host` on the display; false (the test skips) without one.
class ListGuiTest : public ::testing::Test {
protected:
    bool HaveDisplay(SOUI::SApplication& app) {
        // DISPLAY is tested first, so nothing of the display setup is tried without it and the
        // test can skip.
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(app)) return false;
        // A connection of the test's own, separate from GTK's and used for injecting input.
        m_display = XOpenDisplay(nullptr);
        return m_display != nullptr;
    }
    // The host has to be laid out before this returns, because row rectangles and pointer targets
    // are computed from the layout.
    void Show(SHostWnd& host) {
        ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 10, 10, 0, 0), nullptr);
        host.ShowWindow(SW_SHOW);
        ASSERT_NE(dynamic_cast<SOUI::SGtkPresenter*>(host.GetPresenter()), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(host); }));
    }
    // GoogleTest also calls this after SetUp skipped the test, when no connection may have been
    // opened, hence the null check.
    void TearDown() override {
        if (m_display != nullptr) XCloseDisplay(m_display);
        win32::SetScreen(nullptr);
    }

    Display* m_display = nullptr;
};

// 300 rows of 30 pixels need 9000 pixels, while 380 less the 28 of the header leaves 352, so the
// list has to scroll.
const char kLayout[] =
    "<SOUI name='lvhost' width='520' height='400' title='list'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<mclistviewex name='lv' pos='10,10' size='500,380' headerHeight='28' sbWidth='12' scrollSpeed='60'>"
    "<ctrlheader name='hdr'><items><item width='260'>名称</item><item width='160'>编号</item></items></ctrlheader>"
    "<template itemHeight='30'>"
    "<text name='colA' colorText='#333333'/><text name='colB' colorText='#666666'/>"
    "</template></mclistviewex></root></SOUI>";

// The host is declared after the kit, so the application exists before the host is constructed and
// is still there when it is destroyed.
class SMCListViewExGuiTest : public ListGuiTest {
protected:
    void SetUp() override {
        if (!HaveDisplay(m_kit.App())) GTEST_SKIP() << "no display";
        m_kit.AddXml("layout", "lvhost", kLayout);
        Show(m_host);
        m_list = m_host.FindChildByName2<SMCListViewEx>(L"lv");
        ASSERT_NE(m_list, nullptr);
        // The test holds a reference of its own from here on, which TearDown releases.
        m_adapter = new uikit_testing::McRowsAdapter(300);
        ASSERT_TRUE(m_list->SetAdapter(m_adapter));
    }
    void TearDown() override {
        // The window goes first, while the adapter its list uses is still alive; then the
        // reference is released and the base class closes the display. After a skip there is
        // neither window nor adapter, so both steps are conditional.
        if (m_host.IsWindow()) m_host.DestroyWindow();
        if (m_adapter != nullptr) m_adapter->Release();
        ListGuiTest::TearDown();
    }

    // The member hides the free function of the same name, so the call needs the leading :: to
    // reach it and not itself.
    void MoveTo(const CPoint& client) { ::MoveTo(m_display, m_host, client); }
    void Button(unsigned button) { ::Button(m_display, button); }

    uikit_testing::KitTestApp m_kit;
    SHostWnd m_host{L"LAYOUT:lvhost"};
    SMCListViewEx* m_list = nullptr;
    uikit_testing::McRowsAdapter* m_adapter = nullptr;
};

// --- a file list as the program's pages show one ---

struct FileRow {
    // Shown in the cell "col0"; size, packed and status go to "col1" to "col3", in the order of
    // the array in getView.
    std::wstring name;
    std::wstring size;
    std::wstring packed;
    std::wstring status;
};

// Rows of files; the cells "col0".."col3" are the template's texts.
class FileRowsAdapter : public SOUI::SMcAdapterBaseEx {
public:
    explicit FileRowsAdapter(std::vector<FileRow> rows) : m_rows(std::move(rows)) {}
    int getCount() override { return static_cast<int>(m_rows.size()); }
    // Panels may be handed in again for another row. The cells are created from the template when
    // a panel is still empty, and after that just their texts are replaced, so all four have to be
    // set each time or the old row's text would remain. The position is used as an index without a
    // check and must lie below getCount().
    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override {
        if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
        const FileRow& row = m_rows[static_cast<size_t>(position)];
        const std::wstring* texts[] = {&row.name, &row.size, &row.packed, &row.status};
        for (int col = 0; col < 4; ++col) {
            if (SOUI::SWindow* cell = pItem->FindChildByName(GetColumnName(col))) cell->SetWindowText(texts[col]->c_str());
        }
    }
    // Links a column's index to the cell name in the template: column 2 is "col2". Renaming a cell
    // in the layout means changing this too.
    SOUI::SStringW GetColumnName(int iCol) const override { return SOUI::SStringW(L"col") + std::to_wstring(iCol).c_str(); }
    bool MoveItems(int /*dropIndex*/, SOUI::SelectionList& /*selection*/) override { return false; }

private:
    std::vector<FileRow> m_rows;
};

// Fixed names and index arithmetic in place of random values give the same rows in each run.
std::vector<FileRow> ThirtyFiles() {
    const wchar_t* names[] = {
        L"二〇二六年第四季度财务报表汇总（最终修订版）——内部审阅稿.pdf",
        L"项目立项申请书_市场调研与竞品分析附录（第三版）.pdf",
        L"员工手册2026.pdf",
        L"合同扫描件-甲乙双方签字盖章页（含补充协议及附件清单）.pdf",
        L"会议纪要_0312.pdf",
        L"产品说明书_中英文对照版_高清印刷用.pdf",
        L"年度审计报告（合并口径）及管理层讨论与分析.pdf",
        L"报价单.pdf",
        L"施工图纸_一期工程_结构与给排水专业汇总.pdf",
        L"培训课件：新员工入职第一周安排.pdf",
    };
    const wchar_t* statuses[] = {L"待处理", L"已完成", L"压缩中 45%"};
    std::vector<FileRow> rows;
    const auto megabytes = [](double mb) {
        std::wostringstream out;
        out << std::fixed << std::setprecision(1) << mb << L" MB";
        return out.str();
    };
    for (int i = 0; i < 30; ++i) {
        // The sum is in units of 1/1024 MB. Row 1 has 380 + 7919 = 8299, which is shown as 8.1 MB,
        // and its packed size is 0.31 of that, 2.5 MB.
        const double mb = (380 + (i * 7919) % 24000) / 1024.0;
        // i % 3 == 1 picks the rows with the second status, the finished ones, so a packed size
        // appears beside that status and "--" beside the other two.
        rows.push_back({names[i % 10], megabytes(mb), i % 3 == 1 ? megabytes(mb * 0.31) : L"--", statuses[i % 3]});
    }
    return rows;
}

// Painted as the three frames of the row skin in SetUp and expected again as pixels in the test.
// The frame order is normal, hover, selected.
constexpr COLORREF kRowNormal = SOUI::RGBA(0xFF, 0xFF, 0xFF, 0xFF);
constexpr COLORREF kRowHover = SOUI::RGBA(0xF0, 0xF6, 0xFF, 0xFF);
constexpr COLORREF kRowSelected = SOUI::RGBA(0xDC, 0xEB, 0xFF, 0xFF);

const char kFileUiDef[] =
    "<uidef><skin><imglist name='rowbk' src='img:rowbk' states='3'/>"
    "<imglist name='rowline' src='img:rowline'/></skin></uidef>";

// The list is inset by one pixel in its 672 x 420 frame, which keeps the border visible. 30 rows
// of 40 pixels need 1200, more than the 418 - 36 = 382 below the header, so there is a scroll bar
// beside the rows.
const char kFileLayout[] =
    "<SOUI name='files' width='720' height='520' title='文件列表'>"
    "<root colorBkgnd='#F5F7FA'>"
    "<text pos='24,16' size='600,28' font='size:16' colorText='#1F2329'>PDF 压缩</text>"
    "<text pos='24,46' size='600,20' font='size:12' colorText='#8A919F'>已添加 30 个文件，单击选择一行</text>"
    "<window pos='24,76' size='672,420' colorBkgnd='#FFFFFF' colorBorder='#E3E6EB'>"
    "<mclistviewex name='lv' pos='1,1' size='670,418' headerHeight='36' sbWidth='10' scrollSpeed='80' "
    "dividerSize='1' dividerSkin='rowline' canSwapItem='0'>"
    "<ctrlheader name='hdr' matchParent='1' colorText='#5C6370' font='size:13'>"
    "<items><item width='300' weight='1'>文件名称</item><item width='100'>原文件大小</item>"
    "<item width='100'>压缩后大小</item><item width='120'>状态</item></items></ctrlheader>"
    "<template itemHeight='40' skin='rowbk'>"
    "<text name='col0' dotted='1' font='size:13' colorText='#1F2329'/>"
    "<text name='col1' align='right' font='size:13' colorText='#5C6370'/>"
    "<text name='col2' align='right' font='size:13' colorText='#5C6370'/>"
    "<text name='col3' font='size:13' colorText='#1779E2'/>"
    "</template></mclistviewex></window></root></SOUI>";

class FileListGuiTest : public ListGuiTest {
protected:
    void SetUp() override {
        SOUI::RegisterWidgetFactories(m_kit.app());
        if (!HaveDisplay(m_kit.app())) GTEST_SKIP() << "no display";
        m_kit.WriteRes("uidef", "files.xml", kFileUiDef);
        // Each frame is a single pixel, so a row drawn with one has the same colour across its
        // whole width.
        m_kit.WriteRes("img", "rowbk.png", paint_test::PaintPng(3, 1, [](SOUI::SRenderTarget& rt) {
                           const COLORREF frames[] = {kRowNormal, kRowHover, kRowSelected};
                           for (int i = 0; i < 3; ++i) rt.FillRect(CRect(i, 0, i + 1, 1), frames[i]);
                       }));
        m_kit.WriteRes("img", "rowline.png", paint_test::PaintPng(1, 1, [](SOUI::SRenderTarget& rt) {
                           rt.FillRect(CRect(0, 0, 1, 1), SOUI::RGBA(0xEE, 0xF0, 0xF3, 0xFF));
                       }));
        m_kit.WriteRes("layout", "files.xml", kFileLayout);
        // The skin definition and both images have to be written before this call. The layout can
        // wait until Show, since the host holds just its name until it creates the window.
        ASSERT_TRUE(m_kit.app().InitUiDef(L"uidef:files"));
        Show(m_host);
        m_list = m_host.FindChildByName2<SMCListViewEx>(L"lv");
        ASSERT_NE(m_list, nullptr);
        m_adapter = new FileRowsAdapter(ThirtyFiles());
        ASSERT_TRUE(m_list->SetAdapter(m_adapter));
    }
    void TearDown() override {
        if (m_host.IsWindow()) m_host.DestroyWindow();
        if (m_adapter != nullptr) m_adapter->Release();
        ListGuiTest::TearDown();
    }
    // A row without a panel at the moment counts as not hovered. The state is a set of bits, so
    // hover is masked out and a row that is also selected still answers correctly.
    bool Hovered(int row) const {
        const SOUI::SItemPanel* panel = m_list->GetItemPanel(row);
        return panel != nullptr && (panel->GetState() & SOUI::WndState_Hover) != 0;
    }

    testing_support::KitTestApp m_kit;
    SHostWnd m_host{L"LAYOUT:files"};
    SMCListViewEx* m_list = nullptr;
    FileRowsAdapter* m_adapter = nullptr;
};

}  // namespace

TEST_F(SMCListViewExGuiTest, TheRealWheelScrollsTheRowsAndARealClickSelectsOne) {
    EXPECT_TRUE(m_list->HasScrollBar(TRUE));
    // The rows begin at 10 + 28 = 38, so y 200 falls into row 5: (200 - 38) / 30 = 5. The wait
    // that follows makes sure this row is there before the wheel turns.
    MoveTo(CPoint(200, 200));
    ASSERT_TRUE(PumpUntil([&] { return m_list->GetItemPanel(5) != nullptr && m_list->GetItemPanel(5)->IsVisible(); }));
    for (int notch = 0; notch < 3; ++notch) Button(5);
    // Three notches at scrollSpeed 60 move the list 180 pixels, which is six rows of 30, so row 6
    // is the first one visible.
    ASSERT_TRUE(PumpUntil([&] { return m_list->GetScrollPos(TRUE) >= 180; }));
    EXPECT_GE(m_list->GetFirstVisibleItem(), 6);

    // Taken after the scrolling, because the rectangle used for the click depends on the scroll
    // position. Three rows further down is well inside the view.
    const int row = m_list->GetFirstVisibleItem() + 3;
    MoveTo(m_list->GetRowRect(row).CenterPoint());
    Button(1);
    ASSERT_TRUE(PumpUntil([&] { return m_list->GetSel() == row; }));
    EXPECT_EQ(m_adapter->GetSelection(), SOUI::SelectionList{row});
    EXPECT_TRUE(m_list->GetItemPanel(row)->IsChecked());
    m_host.RenderBackBuffer();
    const std::filesystem::path png = testing_support::TestOutputPath("SMCListViewExGuiTest.png");
    std::string error;
    EXPECT_TRUE(m_host.SaveToPng(SOUI::SStringW(png.wstring()), &error)) << error;
}

TEST_F(FileListGuiTest, ARealClickSelectsAndRealMotionHoversWholeRowsUnderTheHeader) {
    ASSERT_TRUE(m_list->HasScrollBar(TRUE));
    const CRect client = m_list->GetClientRect();
    const int selected = 2;
    const int hovered = 5;
    ::MoveTo(m_display, m_host, m_list->GetRowRect(selected).CenterPoint());
    Button(m_display, 1);
    ASSERT_TRUE(PumpUntil([&] { return m_list->GetSel() == selected; }));
    ::MoveTo(m_display, m_host, CPoint(client.left + 200, m_list->GetRowRect(hovered).CenterPoint().y));
    // Waits for both halves of the change: the clicked row has to lose its hover before its pixels
    // can be expected in the plain selected colour.
    ASSERT_TRUE(PumpUntil([&] { return Hovered(hovered) && !Hovered(selected); }));

    // Rows run from the list's left edge to its scroll bar, whatever the columns' widths.
    for (int row : {selected, hovered}) EXPECT_EQ(m_list->GetRowRect(row).right, client.right) << row;
    cairo_surface_t* shot = m_host.RenderBackBuffer();
    const struct {
        int row;
        COLORREF want;
    } kRows[] = {{selected, kRowSelected}, {hovered, kRowHover}, {hovered - 1, kRowNormal}};
    // The row next to the hovered one is neither hovered nor selected, so it shows that the
    // highlight stays within its row.
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.row);
        const CRect rc = m_list->GetRowRect(r.row);
        // Samples both ends of the row, three pixels below its top, where the cell texts do not
        // get in the way.
        for (int x : {rc.left + 1, rc.right - 1}) EXPECT_EQ(SOUI::SBitmap::GetPixel(shot, x, rc.top + 3), paint_test::ToPixel(r.want)) << x;
    }
    // Two pixels past the client area lies within the 10 pixel scroll bar, which the selection
    // must not reach.
    EXPECT_NE(SOUI::SBitmap::GetPixel(shot, client.right + 2, m_list->GetRowRect(selected).top + 3),
              paint_test::ToPixel(kRowSelected));

    // Each header label starts where its column's cells do.
    SOUI::SHeaderCtrl* header = m_list->GetHeader();
    const SOUI::SItemPanel* panel = m_list->GetItemPanel(selected);
    const CRect rowRc = m_list->GetRowRect(selected);
    for (int col = 0; col < header->GetItemCount(); ++col) {
        SCOPED_TRACE(col);
        const CRect label = header->GetItemTextRect(header->GetItemRect(col));
        CRect cell = panel->FindChildByName(m_adapter->GetColumnName(col))->GetWindowRect();
        // A cell's rectangle is relative to its row panel. Adding the row's origin brings it into
        // the coordinates of the header labels, so the edges can be compared.
        cell.OffsetRect(rowRc.left, rowRc.top);
        EXPECT_EQ(cell.left, label.left);
        EXPECT_EQ(cell.right, label.right);
    }

    // A file name of its own keeps this picture from overwriting that of the other test.
    const std::filesystem::path png = testing_support::TestOutputPath("SMCListViewExGuiTest_files.png");
    std::string error;
    EXPECT_TRUE(m_host.SaveToPng(SOUI::SStringW(png.wstring()), &error)) << error;
}
