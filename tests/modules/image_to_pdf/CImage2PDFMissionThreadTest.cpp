// Cancels that race the image-to-PDF worker at every point of its mission: the rows always end
// either converted with their PDF or idle without one, and nothing temporary is left.

#include "CImage2PDFMission.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MissionFixture.h"
#include "TextConvert.h"

namespace {

namespace fs = std::filesystem;

class CImage2PDFMissionThreadTest : public image2pdf_testing::MissionFixture {};

TEST_F(CImage2PDFMissionThreadTest, ACancelAtAnyMomentEndsConvertedWithThePdfOrIdleWithout) {
    // A quick stand-in: the PDF is there a few milliseconds after the start.
    WithScript("open(sys.argv[3], 'wb').write(b'%PDF-1.4\\n%%EOF\\n')");
    ConvertRowList<CImage2PDFItem> rows;
    for (const char* name : {"x.png", "y.png"}) {
        rows.Add(FromUtf8(image2pdf_testing::MakeImage(m_in.path() / name, {"-size", "8x8", "xc:red"}).string()));
    }
    controller->settings.itemList = &rows;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        controller->settings.isoutputsinglepdf = round % 2;
        ASSERT_TRUE(controller->StartAll(rows.Snapshot()));
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 4));
        controller->manager.CancelAll();
        ASSERT_TRUE(recorder.PumpUntilRunEnds());
        for (const auto& row : rows.Snapshot()) {
            const std::wstring output = row->GetOutputPath();
            if (row->stage == StageDone) {
                EXPECT_TRUE(fs::exists(ToUtf8(output)));
            } else {
                EXPECT_EQ(row->stage, StageIdle);
                EXPECT_EQ(row->missionState, MissionNone);
                EXPECT_EQ(output, L"");
            }
        }
        // A row's report says what its mission did; a mission cancelled while queued never ran
        // and reports nothing.
        const auto first = rows.At(0);
        if (first->stage == StageDone) {
            EXPECT_EQ(first->result, ResultSucceeded);
        } else {
            EXPECT_TRUE(first->result == ResultCancelled || first->result == ResultPending) << first->result;
        }
        EXPECT_EQ(TempEntries(), 0u);
        // Only whole PDFs of converted rows remain.
        size_t converted = 0;
        for (const auto& row : rows.Snapshot()) converted += row->stage == StageDone ? 1 : 0;
        const size_t pdfs = Out(m_out.path()).size();
        EXPECT_EQ(pdfs, round % 2 == 1 ? (converted > 0 ? 1u : 0u) : converted);
        for (const auto& name : Out(m_out.path())) fs::remove(m_out.path() / name);
    }
}

}  // namespace
