/*
 * Maps a failure's kind and error number to one untranslated text. A shortage of descriptors is
 * tested first in both functions, as its error number would otherwise fall through to a text that
 * blames the file or its path.
 */
#include "ImgFailureReason.h"

#include <cerrno>

#include "CImgTaskResult.h"
#include "FileOps.h"
#include "SDlgMain.h"

namespace {

constexpr const wchar_t* kMissing = L"文件不存在：文件可能被删除/重命名/被移动到其他路径";
constexpr const wchar_t* kNoPermission = L"权限不足";
constexpr const wchar_t* kDiskFull = L"硬件(磁盘)存储空间不足";

// EROFS counts too: a read-only file system refuses the output just as missing rights do.
bool IsPermissionError(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// No descriptor was free: that says nothing of the file or its path.
const wchar_t* ShortageOfFileAccess(const ImgFailure& failure) {
    // The error number is looked at for the two file kinds only; null sends the caller on to its
    // other texts.
    const bool file = failure.kind == ImgFailureKind::kSourceFile || failure.kind == ImgFailureKind::kOutputFile;
    return file ? DescriptorShortageText(failure.error) : nullptr;
}

}  // namespace

const wchar_t* ImgAddRefusal(const ImgFailure& failure, const wchar_t* otherwise) {
    if (const wchar_t* shortage = ShortageOfFileAccess(failure)) return shortage;
    // The caller's own text is returned as the same pointer, so it must outlive the result.
    return failure.kind == ImgFailureKind::kSourceFile && IsPermissionError(failure.error) ? kNoPermission : otherwise;
}

const wchar_t* ImgFailureReason(const ImgFailure& failure) {
    if (const wchar_t* shortage = ShortageOfFileAccess(failure)) return shortage;
    switch (failure.kind) {
    case ImgFailureKind::kSourceFile:
        // ENOTDIR means that a part of the path is no longer a folder, so the file is gone from
        // there as well.
        if (failure.error == ENOENT || failure.error == ENOTDIR) return kMissing;
        if (IsPermissionError(failure.error)) return kNoPermission;
        return SDlgMain::kReasonUnreadableName;
    case ImgFailureKind::kUnsupported:
        return L"不支持该文件格式";
    case ImgFailureKind::kDamaged:
        return L"图片解析异常，文件可能已损坏";
    case ImgFailureKind::kTooLarge:
        return L"图片尺寸过大，无法处理";
    case ImgFailureKind::kOutputFile:
        if (IsDiskFullError(failure.error)) return kDiskFull;
        if (IsPermissionError(failure.error)) return kNoPermission;
        return CImgTaskResult::kOutputPathError;
    default:
        return L"文件压缩失败";
    }
}
