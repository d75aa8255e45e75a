#pragma once
// Rewrites one PDF with Ghostscript's pdfwrite device at a quality preset and colour-image
// resolution, reporting progress from Ghostscript's page lines and the outcome through
// callbacks with fixed result words.
// Owned by one PDF compression mission and used for one file on its worker thread; `cancel`
// may be set from any thread.

#include <functional>
#include <string>
#include <vector>

#include "CGhostScriptOperation.h"

class CPDFCompress : public CGhostScriptOperation {
public:
    // Result words; callers compare against them.
    static constexpr const wchar_t* kWordSuccess = L"业务成功";
    static constexpr const wchar_t* kWordFailure = L"业务失败";
    static constexpr const wchar_t* kWordUserExit = L"用户退出";
    static constexpr const wchar_t* kWordInputError = L"输入文件错误";
    static constexpr const wchar_t* kWordInstanceError = L"创建业务实例错误";

    // Failure codes of our own, beside Ghostscript's and the worker's (GsWorkerProtocol.h).
    // Ghostscript returned 0 but announced no page total or wrote no output: it does so for
    // encrypted, empty and unreadable files, writing a blank page.
    static constexpr int kNoPagesCode = -1002;
    // The output path names the source file itself; nothing is run or deleted.
    static constexpr int kOutputIsSourceCode = -1003;
    // Ghostscript returned 0 but did not reach the last announced page, said a page could not
    // be drawn, or listed an error in the file's content (a truncated or damaged file): the
    // output would silently lack content. A cross-reference table it repaired is no such error.
    static constexpr int kPageErrorCode = -1004;
    // The source does not start as a PDF does ("%PDF-" within its first kPdfSignatureWindow
    // bytes), or starts as Ghostscript's own tool would run it as PostScript
    // (HasGhostscriptPdfHead); Ghostscript is not started.
    static constexpr int kNotPdfCode = -1006;
    // Ghostscript said it could not write, whatever it returned.
    static constexpr int kOutputWriteCode = -3;
    // One of its writes found no room (a full disk, a used-up quota, a file-size limit).
    static constexpr int kDiskFullCode = -1007;

    CPDFCompress() = default;

    // level 1..4 picks /screen, /ebook, /printer, /prepress, anything else /default; resolution
    // is the colour- and grey-image resolution in dpi (bilevel images keep the preset's);
    // downsample switches colour, grey and mono image downsampling together. The outcome goes
    // to onError / onFinish; an input that is not a regular file is an input error (-1).
    void Compress(std::wstring input, std::wstring output, int level, int resolution, bool downsample);

    // The 18-element argument vector Compress hands to Ghostscript: the source goes to its PDF
    // interpreter only, read by name under SAFER.
    static std::vector<std::string> BuildArguments(const std::wstring& input, const std::wstring& output, int level,
                                                   int resolution, bool downsample);

    int OnStdout(const std::string& chunk) override;
    int OnStderr(const std::string& chunk) override;

    // Page total read from Ghostscript's output; never reset by Compress.
    int totalPages = 0;
    std::function<void(double percent, int page, int total)> onProgress;
    std::function<void(int code, std::wstring word, std::wstring path)> onError;
    std::function<void(int code, std::wstring word, std::wstring path)> onFinish;

protected:
    // An empty path becomes the input path for the callback. Failure words delete the output.
    void ReportError(int code, std::wstring word, std::wstring path);
    // "用户退出" deletes the output first.
    void ReportFinish(int code, std::wstring word, std::wstring path);

private:
    // Ghostscript's messages on one of its streams, read line by line across chunks.
    struct MessageLines {
        std::string partial;       // the unfinished last line
        bool inErrorList = false;  // inside the list that follows "The following errors ..."
    };
    // Reads the complete lines of the chunk (all that is left with `flush`) for signs of lost
    // content.
    void ScanMessages(MessageLines& lines, const std::string& chunk, bool flush);
    void ScanMessageLine(MessageLines& lines, const std::string& line);

    void DeleteOutput() const;
    bool ProducedOutput() const;

    std::wstring m_inputPath;
    std::wstring m_outputPath;
    // What this run's output said: the announced page total (0: none), the last page line,
    // whether a page could not be drawn or the content had errors, whether a write failed.
    int m_announcedPages = 0;
    int m_lastPage = 0;
    bool m_pageError = false;
    bool m_writeError = false;  // Ghostscript reported an I/O error
    MessageLines m_stdoutLines;
    MessageLines m_stderrLines;
};
