#include "CImages2PdfConverter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "DescriptorPath.h"
#include "FileApi.h"
#include "Md5.h"
#include "OutputNaming.h"
#include "PathParts.h"
#include "PipeApi.h"
#include "ProcessApi.h"
#include "ProcessRunner.h"
#include "SourceFile.h"
#include "ProcessScratch.h"
#include "ProgramFolders.h"
#include "ScopedFd.h"
#include "SyncApi.h"
#include "TextConvert.h"

namespace {

// How long one pass of the read loop waits for the script before it looks at `cancelled`.
constexpr int kPollMs = 10;
constexpr char kMarker[] = "Current image[";
constexpr size_t kMarkerLength = sizeof(kMarker) - 1;
// An unfinished progress text longer than this is no progress line.
constexpr size_t kMaxCarry = 256;
// The script's exit when the PDF cannot be written beside the output or moved over it.
constexpr DWORD kScriptCannotWrite = 6;
// Its exits when an image cannot be read, or img2pdf refuses it; "Failed image[i/n]" names it.
constexpr DWORD kScriptImageUnreadable = 4;
constexpr DWORD kScriptImageRefused = 7;
// Its exit when the PDF found no room beside the output.
constexpr DWORD kScriptNoRoom = 9;
constexpr char kFailedMarker[] = "Failed image[";
// The end of the script's output kept for its last line; no such line is longer.
constexpr size_t kTailLength = 256;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number of text[first, last); -1 past the int range.
int ParseNumber(const std::string& text, size_t first, size_t last) {
    long long value = 0;
    for (size_t i = first; i < last; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) return -1;
    }
    return static_cast<int>(value);
}

// Hands the first number of every complete "Current image[n/m]" in `text` to `found`, in order,
// and keeps in `text` only what a later chunk could complete, so a line split between two reads
// still counts once.
template <class Found>
void TakeProgress(std::string& text, Found found) {
    size_t searchFrom = 0;
    size_t unfinished = std::string::npos;
    for (;;) {
        const size_t at = text.find(kMarker, searchFrom);
        if (at == std::string::npos) break;
        size_t pos = at + kMarkerLength;
        const size_t firstDigits = pos;
        while (pos < text.size() && IsDigit(text[pos])) ++pos;
        const size_t firstEnd = pos;
        bool complete = pos > firstDigits && pos < text.size() && text[pos] == '/';
        if (complete) {
            ++pos;
            const size_t secondDigits = pos;
            while (pos < text.size() && IsDigit(text[pos])) ++pos;
            complete = pos > secondDigits && pos < text.size() && text[pos] == ']';
        }
        if (complete) {
            found(ParseNumber(text, firstDigits, firstEnd));
            searchFrom = pos + 1;
            continue;
        }
        if (pos == text.size()) {
            unfinished = at;
            break;
        }
        searchFrom = at + 1;
    }
    size_t keep = unfinished;
    if (keep == std::string::npos) {
        // A marker may have been cut anywhere in its first characters.
        keep = text.size() >= kMarkerLength ? std::max(searchFrom, text.size() - (kMarkerLength - 1)) : searchFrom;
    }
    text.erase(0, std::min(keep, text.size()));
    if (text.size() > kMaxCarry) text.clear();
}

// The image (counted from 0) of the last complete "Failed image[i/n]" in `text`; -1 without one
// or with a number outside 1..count.
int FailedImage(const std::string& text, int count) {
    const size_t at = text.rfind(kFailedMarker);
    if (at == std::string::npos) return -1;
    const size_t first = at + sizeof(kFailedMarker) - 1;
    size_t pos = first;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    if (pos == first || pos >= text.size() || text[pos] != '/') return -1;
    const int number = ParseNumber(text, first, pos);
    return number >= 1 && number <= count ? number - 1 : -1;
}

void RemoveFile(const std::wstring& path) {
    std::error_code ec;
    std::filesystem::remove(ToUtf8(path), ec);
}

// The script's temporary PDF, made here empty and exclusively and listed with its device and
// inode before it has its name, so that a kill at any moment leaves nothing the next start
// cannot tell for ours. One left by a stopped run is replaced, as the script does; when none
// can be made, the script reports why.
bool MakeScriptTemporary(const std::wstring& path) {
    const std::string bytes = ToUtf8(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (win32::MakeListedHiddenFile(bytes, 0600).valid()) return true;
        if (errno != EEXIST || ::unlink(bytes.c_str()) != 0) return false;
    }
    return false;
}

// What the script left at the output path is a PDF: a file that starts with its header.
bool HoldsPdf(const std::wstring& path) {
    win32::SourceStream file(ToUtf8(path));
    char head[5] = {};
    return file.read(head, sizeof(head)) && std::string(head, sizeof(head)) == "%PDF-";
}

}  // namespace

CImages2PdfConverter::CImages2PdfConverter() : m_runtime(GetPythonRuntime()) {}

CImages2PdfConverter::CImages2PdfConverter(PythonRuntimePaths runtime) : m_runtime(std::move(runtime)) {}

void CImages2PdfConverter::ReportError(int code, const std::wstring& message) {
    if (onError) onError(code, message);
}

bool CImages2PdfConverter::RunScript(const std::vector<std::wstring>& prepared, const std::wstring& outputFile) {
    failedImage = -1;
    std::wstring listFile;
    const Outcome outcome = Assemble(prepared, outputFile, listFile);
    if (!listFile.empty()) RemoveFile(listFile);
    for (const auto& image : prepared) RemoveFile(image);
    RemoveRunScratch();
    // A cancel that came after the PDF was complete stopped nothing.
    if (outcome != Outcome::kProduced && cancelled) ReportError(-1, L"用户退出");
    return outcome == Outcome::kProduced;
}

CImages2PdfConverter::Outcome CImages2PdfConverter::Assemble(const std::vector<std::wstring>& prepared,
                                                             const std::wstring& outputFile, std::wstring& listFile) {
    if (cancelled) return Outcome::kCancelled;
    if (prepared.empty()) {
        failedImage = m_preparationFailure.image;
        ReportError(m_preparationFailure.code, m_preparationFailure.reason);
        return Outcome::kFailed;
    }
    const std::wstring scratch = RunScratch();
    if (scratch.empty()) {
        ReportError(-1, L"创建临时目录失败");
        return Outcome::kFailed;
    }
    const SStringW reserved = MakeUniqueFilePath(SStringW(scratch + L"/"), RandomAlnumString(16).c_str(), L"txt");
    if (reserved.IsEmpty()) {
        ReportError(-1, L"创建文件列表失败");
        return Outcome::kFailed;
    }
    listFile = reserved.c_str();
    FILE* list = std::fopen(ToUtf8(listFile).c_str(), "wbe");
    if (!list) {
        ReportError(-1, L"创建文件列表失败");
        return Outcome::kFailed;
    }
    for (size_t i = 0; i < prepared.size() && !cancelled; ++i) {
        const std::string line = ToUtf8(prepared[i]) + "\n";
        // A line feed inside a name would split it into two lines of the list, a NUL cut it.
        const bool oneLine = !prepared[i].empty() && prepared[i].find_first_of(std::wstring(L"\n\0", 2)) == std::wstring::npos;
        if (!oneLine || std::fwrite(line.data(), 1, line.size(), list) != line.size()) {
            std::fclose(list);
            ReportError(-1, L"写入文件列表失败");
            return Outcome::kFailed;
        }
        if (onProgress) onProgress(40, static_cast<int>(i), prepared[i]);
    }
    if (std::fclose(list) != 0) {
        ReportError(-1, L"写入文件列表失败");
        return Outcome::kFailed;
    }
    if (cancelled) return Outcome::kCancelled;
    return RunChild(prepared, outputFile, listFile);
}

std::wstring CImages2PdfConverter::RunScratch() {
    if (!m_scratch.empty()) return m_scratch;
    std::string base = win32::ProcessScratchDir();
    if (base.empty()) {
        const SStringW tempDir = GetTempDir();
        if (tempDir.IsEmpty() || (!PathIsDirectoryW(tempDir.c_str()) && !CreateDirTree(tempDir))) return L"";
        base = ToUtf8(tempDir.str());
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string folder = base + "/img2pdf-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return L"";
    m_scratch = FromUtf8(folder);
    return m_scratch;
}

void CImages2PdfConverter::RemoveRunScratch() {
    if (m_scratch.empty()) return;
    win32::RemoveTree(ToUtf8(m_scratch));
    m_scratch.clear();
}

CImages2PdfConverter::Outcome CImages2PdfConverter::RunChild(const std::vector<std::wstring>& prepared,
                                                             const std::wstring& outputFile,
                                                             const std::wstring& listFile) {
    bool started = false;
    // A file the caller made and holds open is written in place: no name of the script's own.
    const bool held = win32::IsDescriptorPath(ToUtf8(outputFile));
    const std::wstring temporary = held ? std::wstring() : ScriptTemporaryPath(outputFile);
    const bool made = !held && MakeScriptTemporary(temporary);
    const Outcome outcome = ReadChild(prepared, outputFile, listFile, started);
    // The child is gone now; a stopped script cannot have removed its unfinished PDF, and one
    // that wrote its PDF another way left the empty file made for it.
    if (!held && (made || (started && outcome != Outcome::kProduced))) RemoveFile(temporary);
    return outcome;
}

std::wstring CImages2PdfConverter::ScriptTemporaryPath(const std::wstring& outputFile) {
    const std::wstring folder = GetDirOfPathStd(outputFile);
    const std::string digest = Md5Hex(ToUtf8(outputFile.substr(folder.size())).c_str(), true).substr(0, 16);
    return folder + L".img2pdf-" + FromUtf8(digest) + L".tmp";
}

CImages2PdfConverter::Outcome CImages2PdfConverter::ReadChild(const std::vector<std::wstring>& prepared,
                                                              const std::wstring& outputFile,
                                                              const std::wstring& listFile, bool& started) {
    PipeHandles pipe;
    if (!CreatePipe(&pipe.readEnd, &pipe.writeEnd, nullptr, 0)) {
        ReportError(-1, L"创建转换进程失败");
        return Outcome::kFailed;
    }
    // Paths go bare: the child gets them one by one, nothing parses them.
    const std::vector<std::wstring> arguments = {m_runtime.scriptsDir + L"/" + kScriptName, kClassName, listFile,
                                                 outputFile};
    // Declared after the pipe: its destructor reaps the child before the read end closes.
    ProcessRunner runner;
    runner.SetStdOutput(pipe.writeEnd);
    if (runner.Start(m_runtime.pythonExePath, arguments, true) != 0) {
        ReportError(-1, L"创建转换进程失败");
        return Outcome::kFailed;
    }
    started = true;
    // Only the child may hold the write end, or the end of its output would never show.
    CloseHandle(pipe.writeEnd);
    pipe.writeEnd = INVALID_HANDLE_VALUE;

    const int count = static_cast<int>(prepared.size());
    const auto report = [&](int number) {
        if (number < 1 || number > count || cancelled) return;
        if (onProgress) onProgress(100, number - 1, prepared[number - 1]);
    };
    std::string text;
    std::string tail;  // the end of everything the script wrote
    bool outputEnded = false;
    for (;;) {
        if (cancelled) {
            runner.Terminate();
            return Outcome::kCancelled;
        }
        // With the output at its end, the wait for the exit is the loop's pause.
        const bool exited = WaitForSingleObject(runner.GetProcess(), outputEnded ? kPollMs : 0) == WAIT_OBJECT_0;
        if (!outputEnded) {
            const size_t before = text.size();
            const PipeRead read = ReadPipeWaiting(pipe.readEnd, exited ? 0 : kPollMs, text);
            if (text.size() > before) {
                tail.append(text, before, std::string::npos);
                if (tail.size() > kTailLength) tail.erase(0, tail.size() - kTailLength);
            }
            if (read == PipeRead::kFailed) {
                // Stop the child, or it could block on a pipe nobody reads.
                runner.Terminate();
                ReportError(-1, L"读取输出异常");
                return Outcome::kFailed;
            }
            if (read == PipeRead::kData) {
                TakeProgress(text, report);
                continue;  // drain what is left before deciding
            }
            outputEnded = read == PipeRead::kEnd;
        }
        if (!exited) continue;

        DWORD exitCode = STILL_ACTIVE;
        GetExitCodeProcess(runner.GetProcess(), &exitCode);
        if (exitCode == 0 && HoldsPdf(outputFile)) return Outcome::kProduced;
        if (cancelled) return Outcome::kCancelled;
        if (exitCode == kScriptCannotWrite) {
            ReportError(kOutputPathCode, L"输出路径错误");
            return Outcome::kFailed;
        }
        if (exitCode == kScriptNoRoom) {
            ReportError(kOutputPathCode, kDiskFullText);
            return Outcome::kFailed;
        }
        failedImage = exitCode == kScriptImageUnreadable || exitCode == kScriptImageRefused ? FailedImage(tail, count) : -1;
        if (failedImage >= 0) {
            ReportError(static_cast<int>(exitCode),
                        exitCode == kScriptImageUnreadable ? L"图片无法读取" : L"图片无法转换为PDF");
            return Outcome::kFailed;
        }
        // A child ended by a signal reports 128 + the signal, never 0; a 0 without a PDF is no success.
        ReportError(exitCode == 0 ? -1 : static_cast<int>(exitCode), L"转换进程错误");
        return Outcome::kFailed;
    }
}
