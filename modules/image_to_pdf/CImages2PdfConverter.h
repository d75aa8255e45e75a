#pragma once
// Runs the PDF assembly script over prepared images: writes the list file, starts the
// interpreter as a child with the script, turns its "Current image[i/n]" lines into progress,
// and reports failures and a cancel through callbacks. Owned by one mission; its run happens on
// the mission manager's worker, `cancelled` may be set from any thread.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "PythonRuntime.h"

class CImages2PdfConverter {
public:
    // The interpreter and scripts found by InitPythonRuntime.
    CImages2PdfConverter();
    // Another interpreter and scripts folder (a stand-in script, a benchmark).
    explicit CImages2PdfConverter(PythonRuntimePaths runtime);

    // Assembles `prepared` (temporary copies, in page order) into `outputFile`, which the mission
    // has reserved. True when a PDF is there. Every failure reports through onError; a cancel
    // that took effect reports -1 "用户退出" last. The prepared copies and the list file are
    // deleted on every path; the output is left to the mission.
    bool RunScript(const std::vector<std::wstring>& prepared, const std::wstring& outputFile);

    void ReportError(int code, const std::wstring& message);

    // Where the script writes the PDF before moving it over `outputFile`: beside it, named
    // ".img2pdf-" + the first 16 hex digits of the MD5 of the output's UTF-8 file name + ".tmp".
    static std::wstring ScriptTemporaryPath(const std::wstring& outputFile);

    std::atomic<bool> cancelled{false};
    std::function<void(double percent, int index, const std::wstring& path)> onProgress;
    std::function<void(int code, const std::wstring& message)> onError;

    static constexpr const wchar_t* kScriptName = L"img2pdf.py";
    static constexpr const wchar_t* kClassName = L"CImages2Pdf";

private:
    enum class Outcome { kProduced, kFailed, kCancelled };
    Outcome Assemble(const std::vector<std::wstring>& prepared, const std::wstring& outputFile,
                     std::wstring& listFile);
    Outcome RunChild(const std::vector<std::wstring>& prepared, const std::wstring& outputFile,
                     const std::wstring& listFile);
    Outcome ReadChild(const std::vector<std::wstring>& prepared, const std::wstring& outputFile,
                      const std::wstring& listFile, bool& started);

    PythonRuntimePaths m_runtime;
};
