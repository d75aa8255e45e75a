/*
 * Checks the framing of argument lists sent as UTF-16LE bytes: EncodeHandOffFrame joins the
 * arguments with newlines between an opening //|| and a closing ||//, and HandOffFrameAssembler
 * finds the frames again in a byte stream. The assembler keeps unfinished input between Feed
 * calls, so the tests vary where the stream is cut, how large a frame grows and what surrounds it.
 * Each Feed returns the frames completed by that piece, which the tests collect in order.
 */
#include "HandOffFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utf.h"

namespace {

using Frames = std::vector<std::vector<std::wstring>>;

// Raw text without markers, for building junk, half frames and stray markers.
std::string Units(const std::wstring& text) { return win32::EncodeUtf16Le(text); }

// Feeds `stream` cut at `cuts` (sorted byte offsets) and collects every frame.
Frames FeedInPieces(const std::string& stream, const std::vector<size_t>& cuts) {
    // One assembler takes the whole stream, so state must carry over. Ten bytes cut at 3 and 7 are
    // fed as 0-3, 3-7 and 7-10; equal cuts, or a cut at either end, give an empty piece.
    HandOffFrameAssembler assembler;
    Frames frames;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t to : ends) {
        for (auto& f : assembler.Feed(stream.data() + from, to - from)) frames.push_back(std::move(f));
        from = to;
    }
    return frames;
}

struct StreamCase {
    const char* name;
    std::string stream;
    Frames expected;
};

// An empty `expected` means no frame, while {{L""}} is one frame with a single empty argument,
// which is what an empty list encodes to. When an argument holds ||//, the rest, cd and e, is left
// outside any frame and dropped as junk. In the last row the closing slashes and the bars after
// them look like another opening marker, yet no second frame may come of it.
std::vector<StreamCase> Cases() {
    return {
        {"one frame", EncodeHandOffFrame({L"compresspdf", L"list.txt"}), {{L"compresspdf", L"list.txt"}}},
        {"two frames in one read",
         EncodeHandOffFrame({L"a", L"b"}) + EncodeHandOffFrame({L"pdf2image", L"名单"}),
         {{L"a", L"b"}, {L"pdf2image", L"名单"}}},
        {"junk before the opening marker", Units(L"noise|/|") + EncodeHandOffFrame({L"x", L"y"}), {{L"x", L"y"}}},
        {"closing marker without an opening one", Units(L"abc||//") + EncodeHandOffFrame({L"k"}), {{L"k"}}},
        {"an argument holding the closing marker ends the frame there",
         EncodeHandOffFrame({L"ab||//cd", L"e"}), {{L"ab"}}},
        {"empty frame", EncodeHandOffFrame({}), {{L""}}},
        {"incomplete frame", Units(L"//||compresspdf\nlist"), {}},
        {"surrogate pair", EncodeHandOffFrame({L"compresspdf", L"\U0001F600.txt"}), {{L"compresspdf", L"\U0001F600.txt"}}},
        {"marker characters around a frame", Units(L"//|") + EncodeHandOffFrame({L"m"}) + Units(L"||/"), {{L"m"}}},
    };
}

TEST(HandOffFrameAssemblerTest, EveryChunkingGivesTheSameFrames) {
    for (const StreamCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const size_t n = c.stream.size();
        EXPECT_EQ(FeedInPieces(c.stream, {}), c.expected);
        // Every cut into two and three pieces, odd offsets included.
        for (size_t i = 0; i <= n; ++i) {
            // ASSERT stops at the first bad cut; the pairs grow with the square of the stream
            // length, so the streams are kept short.
            ASSERT_EQ(FeedInPieces(c.stream, {i}), c.expected) << "cut at " << i;
            for (size_t j = i; j <= n; ++j) {
                ASSERT_EQ(FeedInPieces(c.stream, {i, j}), c.expected) << "cuts at " << i << ", " << j;
            }
        }
        // One byte at a time.
        std::vector<size_t> every;
        for (size_t i = 1; i < n; ++i) every.push_back(i);
        EXPECT_EQ(FeedInPieces(c.stream, every), c.expected);
    }
}

TEST(HandOffFrameAssemblerTest, ALargeFrameArrivesWhole) {
    const std::wstring big(5u * 1024u * 1024u, L'p');  // 10 MB of UTF-16
    const std::string stream = EncodeHandOffFrame({L"compresspdf", big});
    HandOffFrameAssembler assembler;
    Frames frames;
    // 1023 is odd, so every other full piece ends in the middle of a UTF-16 unit.
    for (size_t at = 0; at < stream.size(); at += 1023) {
        const size_t len = std::min<size_t>(1023, stream.size() - at);
        for (auto& f : assembler.Feed(stream.data() + at, len)) frames.push_back(std::move(f));
    }
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), 2u);
    EXPECT_EQ(frames[0][1].size(), big.size());
    EXPECT_EQ(assembler.PendingUnits(), 0u);
}

TEST(HandOffFrameAssemblerTest, AnEndlessFrameIsDroppedAndLaterFramesStillCome) {
    HandOffFrameAssembler assembler;
    const std::string open = Units(L"//||");
    EXPECT_TRUE(assembler.Feed(open.data(), open.size()).empty());
    const std::string chunk = Units(std::wstring(64 * 1024, L'z'));
    // The division rounds down, so two extra rounds take the input more than one chunk past the
    // limit. An assembler that dropped nothing would then break the bound below, which allows one
    // chunk of overshoot.
    const size_t rounds = HandOffFrameAssembler::kMaxPendingUnits / (64 * 1024) + 2;
    for (size_t i = 0; i < rounds; ++i) {
        EXPECT_TRUE(assembler.Feed(chunk.data(), chunk.size()).empty());
        ASSERT_LE(assembler.PendingUnits(), HandOffFrameAssembler::kMaxPendingUnits + 64 * 1024);
    }
    // The leading ||// closes the frame that was dropped; it must yield nothing itself nor hide
    // the frame right behind it.
    const std::string valid = Units(L"||//") + EncodeHandOffFrame({L"compressvideo", L"v.txt"});
    EXPECT_EQ(assembler.Feed(valid.data(), valid.size()), (Frames{{L"compressvideo", L"v.txt"}}));
}

TEST(HandOffFrameAssemblerTest, ResetForgetsAHalfFrameAndAnOddByte) {
    HandOffFrameAssembler assembler;
    // The extra byte is half a unit. If Reset kept it, the next frame would be read one byte out
    // of step and its markers missed.
    const std::string half = Units(L"//||compresspdf\nli") + "x";
    EXPECT_TRUE(assembler.Feed(half.data(), half.size()).empty());
    assembler.Reset();
    const std::string frame = EncodeHandOffFrame({L"image2pdf", L"l"});
    EXPECT_EQ(assembler.Feed(frame.data(), frame.size()), (Frames{{L"image2pdf", L"l"}}));
}

TEST(HandOffFrameAssemblerTest, FramesAreUtf16LeBetweenTheMarkers) {
    // Eleven units of two bytes, with no byte order mark. The length is passed because the text
    // holds zero bytes, at the first of which a plain C string would end.
    EXPECT_EQ(EncodeHandOffFrame({L"a", L"b"}), std::string("/\0/\0|\0|\0a\0\n\0b\0|\0|\0/\0/\0", 22));
}

}  // namespace
