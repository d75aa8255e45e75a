#include "RemotePageOutputs.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "PdfWorkerProtocol.h"
#include "Utf.h"
#include "WorkerChannel.h"

std::wstring RemotePageOutputs::Begin(const std::wstring& name) {
    Send(pdfworker::kBeginRecord, win32::EncodeUtf8(name));
    workerio::Record answer;
    constexpr char kTypes[] = {pdfworker::kAnswerRecord};
    int err = 0;
    // A driver that answers anything else is not one to write for.
    if (!workerio::ReadInputRecord(m_input, answer, std::string_view(kTypes, 1), pdfworker::kMaxPayload) ||
        !workerio::ReadInt32(answer.payload, err)) {
        std::_Exit(workerio::kParentGone);
    }
    const std::string path = answer.payload.substr(4);
    if (err != 0 || path.empty()) {
        errno = err != 0 ? err : EIO;
        return std::wstring();
    }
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
