/*
 * Checks how the result of one converted file becomes a usage event, and that an event goes only
 * to the sink installed at the time of sending. The payload is compared as an ordered sequence of
 * key and value pairs, so a moved key fails as a wrong value does.
 */
#include "PageUsageEvent.h"

#include <gtest/gtest.h>

namespace {

TEST(PageUsageEventTest, FileResultPayloadKeepsItsKeysInOrderAndTheCauseOnlyOnFailure) {
    const struct {
        bool succeeded;
        int code;
        const wchar_t* text;
        const char* result;
        // On failure the cause is the code, a space and the text, as in "-3 输出路径错误"; on success it
        // stays empty though its key is still sent.
        const char* cause;
    } kCases[] = {
        {true, 0, L"", "1", ""},
        {false, -3, L"输出路径错误", "0", "-3 输出路径错误"},
        // A cancelled file: the mission left no error, so the cause is "0 ".
        {false, 0, L"", "0", "0 "},
        {false, -100, L"业务失败", "0", "-100 业务失败"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.cause);
        const PageUsageEvent event = FileResultUsageEvent("PDF_compression", "pdf", "pdf", c.succeeded, c.code, c.text);
        EXPECT_EQ(event.window, "MainWnd");
        EXPECT_EQ(event.button, "<开始转换>按钮");
        EXPECT_EQ(event.type, "click");
        const UsageExtData want = {{"function_module", "PDF_compression"},
                                   {"export_format", "pdf"},
                                   {"material_phonology", "pdf"},
                                   {"result", c.result},
                                   {"cause", c.cause}};
        EXPECT_EQ(event.extData, want);
    }
}

TEST(PageUsageEventTest, EventsReachTheInstalledSinkOnly) {
    std::vector<PageUsageEvent> sent;
    SendPageUsageEvent(FileResultUsageEvent("m", "f", "x", true, 0, L""));  // no sink: nothing
    SetPageUsageEventSink([&sent](const PageUsageEvent& e) { sent.push_back(e); });
    SendPageUsageEvent(FileResultUsageEvent("m", "f", "x", true, 0, L""));
    // The sink outlives the test unless removed, and its lambda refers to the local `sent`.
    SetPageUsageEventSink(nullptr);
    SendPageUsageEvent(FileResultUsageEvent("m", "f", "x", true, 0, L""));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].extData[0].second, "m");
}

}  // namespace
