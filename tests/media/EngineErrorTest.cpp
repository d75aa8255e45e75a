/*
 * Pins the way an error code becomes an EngineError. SetEngineError stores the code, the function
 * name and a message, which comes from a fixed table or, for a code without a row, from
 * av_strerror. HasError goes by the message, so the fallback text matters as much as the table.
 * The later tests check the table itself and the empty record.
 */
#include "EngineError.h"

#include <cerrno>
#include <set>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

namespace {

// For a code it does not know, av_strerror returns an error but still writes a generic text with
// the number, so the result is not empty.
std::string FfmpegText(int code) {
    char buffer[256] = {};
    av_strerror(code, buffer, sizeof(buffer));
    return buffer;
}

}  // namespace

// The combined changed code works out as follows: the input value is -0x636e6701 and the output
// value -0x636e6702. In two's complement they end in FF and FE, so OR gives FF, the input value
// itself.
TEST(EngineErrorTest, CodesFromTheTableGetTheirChineseMessage) {
    const struct {
        int code;
        const char* message;
    } kCases[] = {
        {AVERROR_BSF_NOT_FOUND, "未找到相关比特流处理器"},
        {AVERROR_BUG, "未知内部错误"},
        {AVERROR_BUG2, "未知内部错误"},
        {AVERROR_EOF, "文件读取已结束"},
        {AVERROR_EXIT, "接收到退出请求"},
        {AVERROR_ENCODER_NOT_FOUND, "未找到编码器"},
        {AVERROR_INVALIDDATA, "检测到无效数据输入(检测输入文件)"},
        {AVERROR_HTTP_OTHER_4XX, "Server returned 4XX Client Error, but not one of 40{0,1,3,4}"},
        {AVERROR(ENOENT), "未找到对应文件或文件夹"},
        {AVERROR(ENOSPC), "硬件(磁盘)存储空间不足"},
        {AVERROR(EAGAIN), "资源暂时不可用，请重试"},
        {AVERROR(EINVAL), "无效参数"},
        {AVERROR(EXDEV), "Cross-device link"},
        // FFmpeg's "input and output changed" is the input-changed value.
        {AVERROR_INPUT_CHANGED | AVERROR_OUTPUT_CHANGED, "输入内容变更"},
        {AVERROR_OUTPUT_CHANGED, "输出内容变更"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        EngineError record;
        SetEngineError(record, c.code, "MCMuxerBase::WriteHead");
        EXPECT_EQ(record.code, c.code);
        EXPECT_EQ(record.message, c.message);
        EXPECT_EQ(record.function, "MCMuxerBase::WriteHead");
        EXPECT_TRUE(record.HasError());
        EXPECT_STREQ(FindEngineErrorMessage(c.code), c.message);
    }
}

TEST(EngineErrorTest, SetEngineErrorTakesTheTableMessageAndFunction) {
    EngineError record;
    SetEngineError(record, AVERROR(ENOMEM), "UpEndHook::StatePrepare");
    EXPECT_EQ(record.code, AVERROR(ENOMEM));
    EXPECT_EQ(record.message, "内存不足");
    EXPECT_EQ(record.function, "UpEndHook::StatePrepare");
    // A later failure replaces all three.
    SetEngineError(record, AVERROR_EOF, "MCDeMuxerBase::ReadPacket");
    EXPECT_EQ(record.message, "文件读取已结束");
    EXPECT_EQ(record.function, "MCDeMuxerBase::ReadPacket");
}

TEST(EngineErrorTest, CodesOutsideTheTableGetFfmpegsTextAndStillCountAsErrors) {
    // Covers two positive numbers, a real errno value without a row and a negative number.
    // Positive codes count as errors too.
    for (int code : {12345, 1, AVERROR(ENOTSOCK), -987654321}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FindEngineErrorMessage(code), nullptr);
        EngineError record;
        SetEngineError(record, code, "MCEnCoderBase::InitEnCoder");
        EXPECT_EQ(record.code, code);
        EXPECT_FALSE(record.message.empty());
        EXPECT_EQ(record.message, FfmpegText(code));
        EXPECT_TRUE(record.HasError());
    }
}

TEST(EngineErrorTest, TableHasItsRowsInOrderWithDistinctNames) {
    const auto table = EngineErrorTable();
    ASSERT_EQ(table.size(), 65u);
    EXPECT_STREQ(table.front().name, "BSF_NOT_FOUND");
    // Rows 0 to 26 hold FFmpeg's own codes and rows 27 to 64 the errno ones. These two checks pin
    // the border, so a row added to the first group shifts them and the size.
    EXPECT_STREQ(table[26].name, "HTTP_SERVER_ERROR");
    EXPECT_STREQ(table[27].name, "E2BIG");
    EXPECT_STREQ(table.back().name, "EXDEV");
    std::set<std::string> names;
    // Names must differ, but two rows may share a code as long as their messages agree, since the
    // lookup has no way to tell such rows apart.
    for (const ErrorTableRow& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_LT(row.code, 0);
        EXPECT_NE(std::string(row.message), "");
        // The first row of a code is the one every lookup finds.
        EXPECT_STREQ(FindEngineErrorMessage(row.code), row.message);
    }
}

TEST(EngineErrorTest, AnEmptyRecordHoldsNoError) {
    EngineError record;
    EXPECT_EQ(record.code, 0);
    EXPECT_FALSE(record.HasError());
    record.code = AVERROR(EIO);  // readers test the message, not the code
    EXPECT_FALSE(record.HasError());
}
