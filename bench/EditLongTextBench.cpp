// A click into a single-line edit holding one pasted item of 100,000 characters, off-screen,
// with Pango text: the caret placed from the point and the edit repainted, per click. Reports
// the time per click and the characters the measurer keeps laid out.
// Run: build/bench/edit_long_text_bench [--benchmark_* options]
// EDIT_BENCH_CHARS=n changes the length of the item.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "SApplication.h"
#include "SHostWnd.h"
#include "SPangoTextMeasurer.h"
#include "SRichEdit.h"
#include "WidgetRegistration.h"

using namespace SOUI;

namespace {

void BM_ClickInLongLine(benchmark::State& state) {
    SApplication app;
    const auto pango = std::make_shared<SPangoTextMeasurer>();
    app.SetTextMeasurer(pango);
    RegisterWidgetFactories(app);
    SHostWnd host(L"");
    if (host.Create(nullptr, WS_POPUP, 0, 0, 0, 400, 60) == nullptr) {
        state.SkipWithError("cannot create the host");
        return;
    }
    pugi::xml_document doc;
    doc.load_string("<children><richedit name='edit' pos='10,10' size='380,26' font='size:13'/></children>");
    host.GetRoot()->CreateChildren(doc.document_element());
    host.GetRoot()->UpdateChildrenPosition();
    auto* edit = host.FindChildByName2<SRichEdit>(L"edit");
    const char* chars = std::getenv("EDIT_BENCH_CHARS");
    const int length = chars != nullptr ? std::atoi(chars) : 100000;
    std::wstring item;
    for (int i = 0; i < length; ++i) item += static_cast<wchar_t>(L'0' + i % 10);
    edit->SetWindowText(SStringW(item));
    edit->SetSel(length, length);
    host.RenderBackBuffer();
    int step = 0;
    for (auto _ : state) {
        const LPARAM at = MAKELPARAM(20 + (step++ % 300), 20);
        edit->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        edit->SSendMessage(WM_LBUTTONUP, 0, at);
        host.RenderBackBuffer();
    }
    state.counters["caret"] = edit->GetTextModel().GetCaret();
    state.counters["cached_chars"] = static_cast<double>(pango->GetCachedLineChars());
    host.DestroyWindow();
}

}  // namespace

BENCHMARK(BM_ClickInLongLine)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
