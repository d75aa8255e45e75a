#pragma once
// The byte stream between the MediaInfo prober (programs/mediaprober) and its driver
// (MediaInfoProber). Header-only: the prober includes it without linking the engine.
//
// The prober is started as `mediaprober PARENT MEMORY LIBRARY`: PARENT is the driver's process
// id in decimal (a prober whose parent is another process exits at once), MEMORY the bytes of
// address space it may grow by once the library is loaded, LIBRARY the soname it opens. It then
// reads questions from standard input and writes one answer per question to standard output,
// in order, until its input ends. Both ways a record is
//
//   byte 0      type: 'Q' a question (driver to prober), 'A' its answer (prober to driver)
//   bytes 1..4  payload length, unsigned 32-bit little-endian
//   bytes 5..   payload
//
// A question's payload is its number (signed 32-bit little-endian; the driver counts its
// questions to one prober from 1), the stream kind (one byte: 0 general, 1 video, 2 audio), then
// the parameter and the path as wide characters of this machine, with one wide NUL between them.
// An answer's payload is the number of the question it answers, then the library's text in the
// same wide characters: empty when the file could not be read or the library is missing. The
// driver takes only the answer to the question it has open: any other (a second answer to an
// earlier question) ends that prober. A prober that cannot answer (it ran out of its memory,
// crashed, or was ended) ends its output without the answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "WorkerRecords.h"

namespace mediaprober {

constexpr char kQuestionRecord = 'Q';
constexpr char kAnswerRecord = 'A';
// Far more than a path and a parameter, or any answer; a larger length means a garbled stream.
constexpr uint32_t kMaxPayload = 1u << 20;

struct Question {
    int number = 0;
    int streamKind = 0;
    std::wstring parameter;
    std::wstring path;
};

using workerio::AppendRecord;

inline std::string_view WideBytes(const std::wstring& text) {
    return std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// False when the bytes are no whole number of wide characters.
inline bool ReadWide(std::string_view bytes, std::wstring& text) {
    if (bytes.size() % sizeof(wchar_t) != 0) return false;
    text.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    return true;
}

inline std::string QuestionPayload(const Question& question) {
    std::wstring texts = question.parameter;
    texts.push_back(L'\0');
    texts += question.path;
    std::string payload = workerio::Int32Payload(question.number);
    payload.push_back(static_cast<char>(question.streamKind));
    payload.append(WideBytes(texts));
    return payload;
}

// False unless the payload is a number, a stream kind, a parameter and a path, neither holding a
// NUL.
inline bool ReadQuestion(std::string_view payload, Question& question) {
    if (!workerio::ReadInt32(payload, question.number) || payload.size() < 5) return false;
    question.streamKind = static_cast<unsigned char>(payload[4]);
    std::wstring texts;
    if (!ReadWide(payload.substr(5), texts)) return false;
    const size_t split = texts.find(L'\0');
    if (split == std::wstring::npos || texts.find(L'\0', split + 1) != std::wstring::npos) return false;
    question.parameter = texts.substr(0, split);
    question.path = texts.substr(split + 1);
    return true;
}

inline std::string AnswerPayload(int number, const std::wstring& text) {
    std::string payload = workerio::Int32Payload(number);
    payload.append(WideBytes(text));
    return payload;
}

// False unless the payload is a question's number and whole wide characters.
inline bool ReadAnswer(std::string_view payload, int& number, std::wstring& text) {
    return workerio::ReadInt32(payload, number) && ReadWide(payload.substr(4), text);
}

using workerio::Take;

// Reads the record of `type` that starts at `offset` of `buffer`; on kRecord `offset` moves past
// it. Another type or an oversized length is kMalformed: nothing after it can be trusted.
inline Take TakeRecord(std::string_view buffer, size_t& offset, char type, std::string& payload) {
    workerio::Record record;
    const Take take = workerio::TakeRecord(buffer, offset, record, std::string_view(&type, 1), kMaxPayload);
    if (take == Take::kRecord) payload = std::move(record.payload);
    return take;
}

}  // namespace mediaprober
