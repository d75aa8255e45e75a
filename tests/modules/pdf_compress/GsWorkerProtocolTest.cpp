/*
 * Checks the record stream of gsworker: AppendRecord adds typed records to a string, and
 * TakeRecord reads them back one at a time, moving the caller's offset past each record it takes.
 * The tests cover a full round trip, records cut short, bytes that cannot be records, and the
 * integer carried in a result payload.
 */
#include "GsWorkerProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using gsworker::Record;
using gsworker::Take;
using gsworker::TakeRecord;

TEST(GsWorkerProtocolTest, RecordsRoundTripWithTheirBoundaries) {
    std::string stream;
    gsworker::AppendRecord(stream, gsworker::kStdoutRecord, "Processing pages 1 through 2.\n");
    // The length is passed because the payload holds a zero byte, at which a plain C string would
    // end.
    gsworker::AppendRecord(stream, gsworker::kStderrRecord, std::string("a\0b", 3));
    gsworker::AppendRecord(stream, gsworker::kStdoutRecord, "");
    gsworker::AppendRecord(stream, gsworker::kResultRecord, gsworker::ResultPayload(-101));

    size_t offset = 0;
    Record record;
    ASSERT_EQ(TakeRecord(stream, offset, record), Take::kRecord);
    EXPECT_EQ(record.type, 'O');
    EXPECT_EQ(record.payload, "Processing pages 1 through 2.\n");
    ASSERT_EQ(TakeRecord(stream, offset, record), Take::kRecord);
    EXPECT_EQ(record.type, 'E');
    EXPECT_EQ(record.payload, std::string("a\0b", 3));
    ASSERT_EQ(TakeRecord(stream, offset, record), Take::kRecord);
    EXPECT_EQ(record.payload, "");
    ASSERT_EQ(TakeRecord(stream, offset, record), Take::kRecord);
    int code = 0;
    ASSERT_TRUE(gsworker::ReadResult(record.payload, code));
    EXPECT_EQ(code, -101);
    EXPECT_EQ(TakeRecord(stream, offset, record), Take::kNeedMore);
    EXPECT_EQ(offset, stream.size());
}

TEST(GsWorkerProtocolTest, IncompleteRecordsWaitForMoreBytes) {
    std::string stream;
    gsworker::AppendRecord(stream, gsworker::kStdoutRecord, "Page 1\n");
    // Seven payload bytes follow a type byte and four length bytes, so the cuts run from 0 to 11
    // of 12 bytes. The offset must stay 0 so that the same record can be taken once the rest has
    // come.
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        size_t offset = 0;
        Record record;
        EXPECT_EQ(TakeRecord(stream.substr(0, cut), offset, record), Take::kNeedMore);
        EXPECT_EQ(offset, 0u);
    }
}

TEST(GsWorkerProtocolTest, GarbledStreamsAreMalformed) {
    const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"unknown type", std::string("X\1\0\0\0a", 6)},
        {"text instead of records", "usage: gsworker\n"},
        {"length past the limit", std::string("O\xff\xff\xff\x7f", 5)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        size_t offset = 0;
        Record record;
        EXPECT_EQ(TakeRecord(c.bytes, offset, record), Take::kMalformed);
    }
}

TEST(GsWorkerProtocolTest, ResultPayloadKeepsEveryValue) {
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, and
    // negating it would give this element a wider type than the others.
    for (int code : {0, -1, -100, -101, gsworker::kWorkerLost, 1, 2147483647, -2147483647 - 1}) {
        int back = 12345;
        ASSERT_TRUE(gsworker::ReadResult(gsworker::ResultPayload(code), back));
        EXPECT_EQ(back, code);
    }
    int ignored = 0;
    EXPECT_FALSE(gsworker::ReadResult("abc", ignored));
    EXPECT_FALSE(gsworker::ReadResult("abcde", ignored));
}

}  // namespace
