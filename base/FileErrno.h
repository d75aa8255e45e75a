#pragma once
// What a failed file call's errno means to the lists. Apart from the rest of FileOps, which
// reaches the window and message layers: the PDF page renderer takes only this.

// True for the errno of a write that found no room: a full disk (ENOSPC), a used-up quota
// (EDQUOT) or a file-size limit (EFBIG). The lists name all three as a full disk.
bool IsDiskFullError(int err);
// True for the errno of a call that found no descriptor free: the process's (EMFILE) or the
// system's (ENFILE). Nothing is wrong with the file or its path.
bool IsDescriptorShortage(int err);
// What the lists say for a shortage of descriptors, as the engine's table says it: "文件资源耗尽"
// (EMFILE) or "系统文件资源耗尽" (ENFILE); null for any other errno. Untranslated.
const wchar_t* DescriptorShortageText(int err);
// What the lists say for an output that could not be made, named or written, by the errno of
// the failure: a full disk, a shortage of descriptors, else "输出路径错误". Untranslated.
const wchar_t* OutputFailureText(int err);
