/*
 * Checks the attribute record kept for each window: DwmSetWindowAttribute stores a value and
 * GetRecordedDwmAttribute reads it back, or gives nullopt where none was set. A rejected call
 * leaves the stored value as it was, and the record ends with its window.
 */
#include "DwmApi.h"

#include <gtest/gtest.h>

#include "TestWindow.h"

using testing_support::TestWindow;

TEST(DwmApiTest, AttributesAreRecordedPerWindowAndBadCallsFail) {
    TestWindow a;
    TestWindow b;
    const BOOL on = TRUE;
    const BOOL off = FALSE;
    EXPECT_EQ(win32::GetRecordedDwmAttribute(a.Handle(), DWMWA_TRANSITIONS_FORCEDISABLED), std::nullopt);
    EXPECT_EQ(DwmSetWindowAttribute(a.Handle(), DWMWA_TRANSITIONS_FORCEDISABLED, &on, sizeof(on)), S_OK);
    EXPECT_EQ(DwmSetWindowAttribute(b.Handle(), DWMWA_TRANSITIONS_FORCEDISABLED, &on, sizeof(on)), S_OK);
    EXPECT_EQ(DwmSetWindowAttribute(b.Handle(), DWMWA_TRANSITIONS_FORCEDISABLED, &off, sizeof(off)), S_OK);
    EXPECT_EQ(win32::GetRecordedDwmAttribute(a.Handle(), DWMWA_TRANSITIONS_FORCEDISABLED), std::optional<DWORD>(TRUE));
    // The later FALSE replaced b's TRUE without touching a's.
    EXPECT_EQ(win32::GetRecordedDwmAttribute(b.Handle(), DWMWA_TRANSITIONS_FORCEDISABLED), std::optional<DWORD>(FALSE));

    const BYTE small = 1;
    // Sizes 0 and 1 are shorter than a 4-byte BOOL, and the third call has no data; a's value must
    // stay TRUE through all three.
    EXPECT_EQ(DwmSetWindowAttribute(a.Handle(), DWMWA_TRANSITIONS_FORCEDISABLED, &off, 0), E_INVALIDARG);
    EXPECT_EQ(DwmSetWindowAttribute(a.Handle(), DWMWA_TRANSITIONS_FORCEDISABLED, &small, sizeof(small)), E_INVALIDARG);
    EXPECT_EQ(DwmSetWindowAttribute(a.Handle(), DWMWA_TRANSITIONS_FORCEDISABLED, nullptr, sizeof(BOOL)), E_INVALIDARG);
    EXPECT_EQ(win32::GetRecordedDwmAttribute(a.Handle(), DWMWA_TRANSITIONS_FORCEDISABLED), std::optional<DWORD>(TRUE));

    HWND dead = nullptr;
    {
        TestWindow gone;
        dead = gone.Handle();
        // Set while the window lives, so the nullopt below means the record was dropped, not that
        // it never existed.
        DwmSetWindowAttribute(dead, DWMWA_TRANSITIONS_FORCEDISABLED, &on, sizeof(on));
    }
    EXPECT_EQ(DwmSetWindowAttribute(dead, DWMWA_TRANSITIONS_FORCEDISABLED, &on, sizeof(on)), E_HANDLE);
    EXPECT_EQ(win32::GetRecordedDwmAttribute(dead, DWMWA_TRANSITIONS_FORCEDISABLED), std::nullopt);
}
