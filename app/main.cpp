#include <clocale>
#include <cstdio>

#include "SApplication.h"
#include "SDisplaySetup.h"

int main() {
    std::setlocale(LC_ALL, "C.UTF-8");
    SOUI::SApplication app;
    // Real windows, text and screen when a display exists; off-screen ones otherwise.
    SOUI::SDisplaySetup::Install(app);
    std::puts("PelloraRODiver: the engines and the window kit are built; the main window is not written yet.");
    return 0;
}
