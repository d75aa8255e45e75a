#include "EngineError.h"

#include <cerrno>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

TEST(EngineErrorTest, SetEngineErrorTakesTheTableMessageAndFunction) {
    EngineError record;
    SetEngineError(record, AVERROR(ENOMEM), "UpEndHook::StatePrepare");
    EXPECT_EQ(record.code, AVERROR(ENOMEM));
    EXPECT_EQ(record.message, "内存不足");
    EXPECT_EQ(record.function, "UpEndHook::StatePrepare");
    EXPECT_TRUE(record.HasError());
}
