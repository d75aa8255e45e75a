// Scrolling timing of the program's file list: a list of 10,000 rows with a header of three
// columns, scrolled one wheel notch per step, 2,000 notches down and back up, each step followed
// by a repaint of the list, off-screen, with Pango text. Reports the time per step and the live
// row panels.
// Run: build/bench/mclistview_scroll_bench [--benchmark_* options]
// SOUI_BENCH_FIXED=1 measures and draws text with the fixed-advance measurer (boxes) instead.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "SApplication.h"
#include "SHostWnd.h"
#include "SMCListViewEx.h"
#include "SMcAdapterBaseEx.h"
#include "SPangoTextMeasurer.h"
#include "WidgetRegistration.h"

using namespace SOUI;

namespace {

constexpr int kRows = 10000;

const char kList[] =
    "<mclistviewex pos='0,0' size='-2,-2' headerHeight='28' sbWidth='10'>"
    "<header><items><item width='300'>名称</item><item width='120'>页数</item><item width='160'>状态</item></items></header>"
    "<template itemHeight='36'>"
    "<text name='name' colorText='#333333'/><text name='pages' colorText='#666666'/>"
    "<text name='state' colorText='#2F80ED'/></template></mclistviewex>";

// Rows are numbers; every view writes the three cells.
class BenchAdapter : public SMcAdapterBaseEx {
public:
    int getCount() override { return kRows; }
    void getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) override {
        if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
        const std::wstring n = std::to_wstring(position);
        pItem->FindChildByName(L"name", 1)->SetWindowText(SStringW(L"文件 " + n + L".pdf"));
        pItem->FindChildByName(L"pages", 1)->SetWindowText(SStringW(std::to_wstring(position % 300 + 1)));
        pItem->FindChildByName(L"state", 1)->SetWindowText(position % 3 == 0 ? L"转换完成" : L"等待中");
    }
    SStringW GetColumnName(int iCol) const override {
        static const wchar_t* const kNames[] = {L"name", L"pages", L"state"};
        return iCol >= 0 && iCol < 3 ? kNames[iCol] : L"";
    }
    bool MoveItems(int /*dropIndex*/, SelectionList& /*selection*/) override { return false; }
};

void BM_ScrollStep(benchmark::State& state) {
    SApplication app;
    if (std::getenv("SOUI_BENCH_FIXED") == nullptr) app.SetTextMeasurer(std::make_shared<SPangoTextMeasurer>());
    RegisterWidgetFactories(app);
    SHostWnd host(L"");
    if (host.Create(nullptr, WS_POPUP, 0, 0, 0, 620, 600) == nullptr) {
        state.SkipWithError("cannot create the host");
        return;
    }
    pugi::xml_document doc;
    doc.load_string(kList);
    auto* list = static_cast<SMCListViewEx*>(app.CreateWindowByName(L"mclistviewex"));
    host.GetRoot()->InsertChild(list);
    list->InitFromXml(doc.document_element());
    host.GetRoot()->UpdateChildrenPosition();
    auto* adapter = new BenchAdapter;
    list->SetAdapter(adapter);
    host.RenderBackBuffer();
    int step = 0;
    int direction = 1;
    for (auto _ : state) {
        const short delta = static_cast<short>(direction > 0 ? -WHEEL_DELTA : WHEEL_DELTA);
        list->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(100, 300));
        host.RenderBackBuffer();
        if (++step == 2000) {
            step = 0;
            direction = -direction;
        }
    }
    state.counters["scroll_px"] = list->GetScrollPos(TRUE);
    state.counters["panels"] = list->GetPanelCount();
    state.counters["visible"] = list->GetVisibleItemCount();
    host.DestroyWindow();
    adapter->Release();
}

}  // namespace

BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
