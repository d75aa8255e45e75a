#include "RemotePageOutputs.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "PdfWorkerProtocol.h"
#include "Utf.h"
#include "WorkerChannel.h"

std::wstring RemotePageOutputs::Begin(const std::wstring& name) {
    const std::string asked = win32::EncodeUtf8(name);
    if (!m_ready.empty()) {
        // Made ahead in the order the pages are drawn: another name is asked for, and the driver,
        // holding pictures not sealed, ends the run.
        if (m_ready.front().first == asked) {
            const std::string path = std::move(m_ready.front().second);
            m_ready.pop_front();
            return win32::DecodeUtf8(path);
        }
        m_ready.clear();
    }
    Send(m_ahead ? pdfworker::kAheadRecord : pdfworker::kBeginRecord, asked);
    workerio::Record answer;
    constexpr char kTypes[] = {pdfworker::kAnswerRecord};
    int err = 0;
    // A driver that answers anything else is not one to write for.
    if (!workerio::ReadInputRecord(m_input, answer, std::string_view(kTypes, 1), pdfworker::kMaxPayload) ||
        !workerio::ReadInt32(answer.payload, err)) {
        std::_Exit(workerio::kParentGone);
    }
    // The path, then a name and a path for each picture made ahead, NUL between them.
    std::vector<std::string> parts;
    for (size_t start = 4;;) {
        const size_t end = answer.payload.find('\0', start);
        parts.push_back(answer.payload.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() % 2 == 0) std::_Exit(workerio::kParentGone);
    const std::string& path = parts.front();
    if (err != 0 || path.empty()) {
        errno = err != 0 ? err : EIO;
        return std::wstring();
    }
    for (size_t i = 1; i + 1 < parts.size(); i += 2) m_ready.emplace_back(std::move(parts[i]), std::move(parts[i + 1]));
    return win32::DecodeUtf8(path);
}

void RemotePageOutputs::Seal() { workerio::AppendRecord(m_held, pdfworker::kSealRecord, std::string_view()); }

void RemotePageOutputs::SendProgress(std::string_view percent) {
    // A page drawn quicker than this shares the driver's wake-up with the next page's name; a
    // slower page's progress shows at once.
    constexpr auto kHoldFor = std::chrono::milliseconds(50);
    const auto now = std::chrono::steady_clock::now();
    const bool quick = now - m_lastProgress < kHoldFor;
    m_lastProgress = now;
    if (quick) {
        workerio::AppendRecord(m_held, pdfworker::kProgressRecord, percent);
        return;
    }
    Send(pdfworker::kProgressRecord, percent);
}

void RemotePageOutputs::Send(char type, std::string_view payload) {
    workerio::AppendRecord(m_held, type, payload);
    workerio::WriteAll(m_channel, m_held);
    m_held.clear();
}
