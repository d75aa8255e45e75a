#pragma once
// The program driven from outside on one of its PDF feature pages, which share the left
// column's layout: the page opened from its home card, drags onto its drop area.

#include <optional>
#include <string>
#include <vector>

#include "ProgramGuiDriver.h"

namespace program_testing {

// Window points of the layout at 96 DPI (the window's shadow included).
constexpr int kShadow = kWindowShadow;
// The start button of home card `index` (from 0, left to right).
constexpr int CardButtonX(int index) { return kShadow + 40 + index * 226 + 103; }
constexpr int kAddX = 76, kAddY = 120;
constexpr int kDropX = 440, kDropY = 370;
constexpr int kStartX = 1037, kStartY = 605;  // the start button at the right panel's foot

class PageProgramFixture : public ProgramGuiFixture {
protected:
    explicit PageProgramFixture(std::string prefix) : ProgramGuiFixture(std::move(prefix)) {}

    // The page is there once its add button shows the accent colour.
    void OpenPage(std::optional<Window>& main, int cardButtonX) {
        ProgramGuiFixture::OpenPage(main, cardButtonX, kAddX - 40, kAddY);
    }
    void DragOntoPage(Window main, const std::vector<fs::path>& files) {
        ProgramGuiFixture::DragOntoPage(main, files, kDropX, kDropY);
    }
};

}  // namespace program_testing
