/*
 * Checks which wide-string text a failure's kind and errno value lead to, using two tables. One
 * covers ImgFailureReason, which has a text for every pair listed; the other covers ImgAddRefusal,
 * which keeps only a few of those texts and otherwise returns the wording its caller passes in.
 */
#include "ImgFailureReason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// The kind decides how an errno reads: ENOTDIR on the source means a missing file, while on the
// output it means a wrong path.
TEST(ImgFailureReasonTest, EachKindTheUserCanActOnHasItsOwnText) {
    // These strings own the characters that the table's c_str() pointers refer to, so they must
    // outlive kCases.
    const std::wstring missing = L"文件不存在：文件可能被删除/重命名/被移动到其他路径";
    const std::wstring diskFull = L"硬件(磁盘)存储空间不足";
    const struct {
        ImgFailureKind kind;
        int error;
        const wchar_t* want;
    } kCases[] = {
        {ImgFailureKind::kSourceFile, ENOENT, missing.c_str()},
        {ImgFailureKind::kSourceFile, ENOTDIR, missing.c_str()},
        {ImgFailureKind::kSourceFile, EACCES, L"权限不足"},
        {ImgFailureKind::kSourceFile, EIO, L"文件路径过长或无法读取"},
        {ImgFailureKind::kSourceFile, 0, L"文件路径过长或无法读取"},  // a FIFO or folder by now
        {ImgFailureKind::kUnsupported, 0, L"不支持该文件格式"},
        {ImgFailureKind::kDamaged, 0, L"图片解析异常，文件可能已损坏"},
        {ImgFailureKind::kTooLarge, 0, L"图片尺寸过大，无法处理"},
        {ImgFailureKind::kOutputFile, ENOSPC, diskFull.c_str()},
        {ImgFailureKind::kOutputFile, EDQUOT, diskFull.c_str()},
        {ImgFailureKind::kOutputFile, EFBIG, diskFull.c_str()},
        {ImgFailureKind::kOutputFile, EACCES, L"权限不足"},
        {ImgFailureKind::kOutputFile, EROFS, L"权限不足"},
        {ImgFailureKind::kOutputFile, ENOTDIR, L"输出路径错误"},
        // No descriptor free says nothing of the file or its path.
        {ImgFailureKind::kSourceFile, EMFILE, L"文件资源耗尽"},
        {ImgFailureKind::kSourceFile, ENFILE, L"系统文件资源耗尽"},
        {ImgFailureKind::kOutputFile, EMFILE, L"文件资源耗尽"},
        {ImgFailureKind::kOutputFile, ENFILE, L"系统文件资源耗尽"},
        {ImgFailureKind::kOther, 0, L"文件压缩失败"},
        {ImgFailureKind::kCancelled, 0, L"文件压缩失败"},
    };
    for (const auto& c : kCases) {
        // Packs both inputs into one number for the failure message: a kind of value 2 with error
        // 13 prints 2013.
        SCOPED_TRACE(static_cast<int>(c.kind) * 1000 + c.error);
        EXPECT_EQ(std::wstring(ImgFailureReason({c.kind, c.error})), c.want);
    }
}

// EIO shows the difference from ImgFailureReason: there it has its own text, here the caller's
// fallback wins.
TEST(ImgFailureReasonTest, AnAddIsRefusedForPermissionOrWantOfDescriptorsElseAsTheCallerSays) {
    const struct {
        ImgFailureKind kind;
        int error;
        const wchar_t* want;
    } kCases[] = {
        {ImgFailureKind::kSourceFile, EACCES, L"权限不足"},
        {ImgFailureKind::kSourceFile, EMFILE, L"文件资源耗尽"},
        {ImgFailureKind::kSourceFile, ENFILE, L"系统文件资源耗尽"},
        {ImgFailureKind::kSourceFile, EIO, L"解析失败"},
        {ImgFailureKind::kDamaged, 0, L"解析失败"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 1000 + c.error);
        EXPECT_EQ(std::wstring(ImgAddRefusal({c.kind, c.error}, L"解析失败")), c.want);
    }
}

}  // namespace
