// Full-repaint timing of a host with a few hundred stock widgets, painted off-screen with the
// program's skins from the embedded resources. Run: build/bench/soui_paint_bench [repeats] [png]
// The optional png path receives the last frame.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "SApplication.h"
#include "SHostWnd.h"
#include "SPangoTextMeasurer.h"
#include "SResProviderPE.h"
#include "SSkinPool.h"
#include "Utf.h"

using namespace SOUI;

namespace {

// Rows of a card list, as the mission pages show them: a row frame, an icon, a title, a check,
// a progress bar and two buttons each.
std::wstring MakeRows(int rows) {
    std::wstring xml;
    for (int i = 0; i < rows; ++i) {
        const std::wstring top = std::to_wstring(8 + i * 34);
        xml += L"<window pos='8," + top + L"' size='696,30' colorBkgnd='#FFFFFF' colorBorder='#E4E7EB'>"
               L"<img pos='4,4' size='22,22' skin='gs_checkbox'/>"
               L"<text pos='32,0' size='200,30' colorText='#333333'>文件 " + std::to_wstring(i) + L" 转换完成.pdf</text>"
               L"<check pos='240,5' size='80,20' skin='gs_checkbox'>合并</check>"
               L"<progress pos='330,10' size='200,10' value='" + std::to_wstring(i * 7 % 100) +
               L"' skin='gs_progress_pos' bkgndSkin='gs_progress_bkgnd' posSkin='gs_progress_pos'/>"
               L"<button pos='540,3' size='70,24' skin='gs_btn_primary' colorText='#FFFFFF'>打开</button>"
               L"<button pos='616,3' size='70,24'>删除</button>"
               L"</window>";
    }
    return xml;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const bool pango = std::getenv("SOUI_BENCH_FIXED") == nullptr;
    SApplication app;
    app.AddResProvider(std::make_shared<SResProviderPE>());
    if (pango) app.SetTextMeasurer(std::make_shared<SPangoTextMeasurer>());
    pugi::xml_document skins;
    if (app.LoadXmlDocument(skins, L"uidefglobal:global_skin")) {
        app.GetUiDef().GetSkinPool().LoadSkins(skins.document_element());
    }
    const int rows = 40;
    SHostWnd host(L"");
    if (host.Create(nullptr, WS_POPUP, 0, 0, 0, 720, 8 + rows * 34) == nullptr) {
        std::fprintf(stderr, "cannot create the host\n");
        return 1;
    }
    host.GetRoot()->SetAttribute(L"colorBkgnd", L"#F5F6F8");
    host.GetRoot()->CreateChildrenFromXml(SStringW(MakeRows(rows)));
    host.GetRoot()->UpdateChildrenPosition();
    int widgets = 0;
    for (SWindow* w = host.GetRoot(); w != nullptr;) {
        ++widgets;
        // Depth-first walk.
        if (SWindow* c = w->GetWindow(GSW_FIRSTCHILD)) {
            w = c;
            continue;
        }
        while (w != nullptr && w->GetNextSibling() == nullptr) w = w->GetParent();
        if (w != nullptr) w = w->GetNextSibling();
    }
    host.InvalidateAll();
    host.RenderBackBuffer();  // first frame decodes the skins
    double best = 1e30;
    double total = 0;
    for (int i = 0; i < repeats; ++i) {
        host.InvalidateAll();
        const auto t0 = std::chrono::steady_clock::now();
        host.RenderBackBuffer();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("%d widgets, %dx%d px, %s text: full repaint best %.2f ms, mean %.2f ms over %d\n", widgets, 720,
                8 + rows * 34, pango ? "Pango" : "fixed", best, total / repeats, repeats);
    if (argc > 2) {
        std::string error;
        if (!host.SaveToPng(SStringW(win32::DecodeUtf8(argv[2])), &error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    host.DestroyWindow();
    return 0;
}
