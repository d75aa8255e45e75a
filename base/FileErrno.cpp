/*
 * Sorts errno values by comparison and picks fixed texts; OutputFailureText tests for a full disk,
 * then asks DescriptorShortageText, whose null leads to the general output-path text.
 */
#include "FileErrno.h"

#include <cerrno>

bool IsDiskFullError(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

bool IsDescriptorShortage(int err) { return err == EMFILE || err == ENFILE; }

const wchar_t* DescriptorShortageText(int err) {
    if (err == EMFILE) return L"文件资源耗尽";
    if (err == ENFILE) return L"系统文件资源耗尽";
    return nullptr;
}

const wchar_t* OutputFailureText(int err) {
    if (IsDiskFullError(err)) return L"硬件(磁盘)存储空间不足";
    if (const wchar_t* shortage = DescriptorShortageText(err)) return shortage;
    return L"输出路径错误";
}
