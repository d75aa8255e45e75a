/*
 * Exercises the bitmap holder: its state bits, loading from memory and from a file, the optional
 * circular crop and the enabled switch. The tests paint a small solid blue PNG, load it and read
 * pixels back from the held bitmap. A failed load and a disabled holder must both leave no bitmap,
 * so several checks load a good picture first and then look for null.
 */
#include "CASyncBitmap.h"

#include <gtest/gtest.h>

#include <string>

#include "../platform/PaintTestPixels.h"
#include "SNamedColor.h"
#include "TempDir.h"

namespace {

std::string BluePng() {
    return paint_test::PaintPng(20, 20, [](SOUI::SRenderTarget& rt) {
        rt.FillRect(SOUI::CRect(0, 0, 20, 20), SOUI::RGBA(0, 0, 255, 255));
    });
}

uint32_t Px(const CASyncBitmap& holder, int x, int y) { return SOUI::SBitmap::GetPixel(holder.GetBitmap().get(), x, y); }

}  // namespace

TEST(CASyncBitmapTest, StateBitsFollowTheirRules) {
    CASyncBitmap holder;
    // An empty mask holds even on a fresh holder, as no asked bit is missing.
    EXPECT_TRUE(holder.HasState(0));
    EXPECT_FALSE(holder.HasState(CASyncBitmap::kStateLoaded));
    holder.AddState(1 | 4);
    EXPECT_TRUE(holder.HasState(1 | 4));
    holder.RemoveState(4);
    // HasState wants every bit of the mask: 1 is still set here, but 4 is gone.
    EXPECT_FALSE(holder.HasState(1 | 4));
    // SetState replaces the whole state, so bit 1 goes, unlike with AddState.
    holder.SetState(2);
    EXPECT_TRUE(holder.HasState(2));
    EXPECT_FALSE(holder.HasState(1));
}

TEST(CASyncBitmapTest, OnlyPicturesLoadAndAFailureLeavesNothingHeld) {
    CASyncBitmap holder;
    const std::string png = BluePng();
    ASSERT_TRUE(holder.LoadFromMemory(png.data(), png.size()));
    EXPECT_EQ(Px(holder, 10, 10), 0xFF0000FFu);
    const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {{"text", "<html>404</html>"}, {"a cut picture", png.substr(0, 40)}, {"nothing", ""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A good picture is loaded again for each case, so that a null bitmap afterwards proves
        // the failed load dropped it.
        ASSERT_TRUE(holder.LoadFromMemory(png.data(), png.size()));
        EXPECT_FALSE(holder.LoadFromMemory(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(holder.GetBitmap(), nullptr);
    }
    EXPECT_FALSE(holder.LoadFromMemory(nullptr, 10));
}

TEST(CASyncBitmapTest, FilesLoadAndCropWhenAsked) {
    testing_support::TempDir dir;
    const std::wstring path = dir.WriteFile("b.png", BluePng()).wstring();
    CASyncBitmap holder;
    ASSERT_TRUE(holder.LoadFromFile(path));
    EXPECT_EQ(Px(holder, 0, 0), 0xFF0000FFu);
    // Zero turns the crop on. The corner, blue in the uncropped load above, must now be fully
    // transparent while the middle stays blue.
    holder.SetNoCrop(0);
    ASSERT_TRUE(holder.LoadFromFile(path));
    EXPECT_EQ(Px(holder, 0, 0), 0u);
    EXPECT_EQ(Px(holder, 10, 10), 0xFF0000FFu);
    EXPECT_FALSE(holder.LoadFromFile(path + L".missing"));
}

TEST(CASyncBitmapTest, ADisabledHolderShowsAndLoadsNothing) {
    CASyncBitmap holder;
    const std::string png = BluePng();
    ASSERT_TRUE(holder.LoadFromMemory(png.data(), png.size()));
    holder.SetEnabled(false);
    EXPECT_EQ(holder.GetBitmap(), nullptr);
    EXPECT_FALSE(holder.LoadFromMemory(png.data(), png.size()));
    // Enabling again does not bring the picture back; it has to be loaded anew.
    holder.SetEnabled(true);
    EXPECT_EQ(holder.GetBitmap(), nullptr);  // disabling let the picture go
    EXPECT_TRUE(holder.LoadFromMemory(png.data(), png.size()));
}
