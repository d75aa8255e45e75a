/*
 * Keeps one process-wide pointer to the user interface, atomic so that it can be replaced while
 * other threads read it. It starts at a console object, so a call before any installation still
 * works.
 */
#include "IFoundationUi.h"

#include <atomic>
#include <cstdio>

#include "Utf.h"

namespace {

class ConsoleUi : public IFoundationUi {
public:
    std::wstring Translate(const std::wstring& text, const std::wstring& /*context*/) override { return text; }
    int ShowTipBox(const std::wstring& title, const std::vector<std::wstring>& lines, const std::wstring&,
                   const std::wstring&) override {
        std::string text = win32::EncodeUtf8(title);
        for (const auto& line : lines) text += ": " + win32::EncodeUtf8(line);
        std::fprintf(stderr, "%s\n", text.c_str());
        return 2;  // declined: nobody could answer
    }
};

ConsoleUi g_console;
std::atomic<IFoundationUi*> g_ui{&g_console};

}  // namespace

IFoundationUi& FoundationUi() { return *g_ui.load(); }

// The pointer is borrowed, so an installed object must outlive its last use.
void SetFoundationUi(IFoundationUi* ui) { g_ui.store(ui ? ui : &g_console); }
