#pragma once
// The byte stream between the Ghostscript worker (programs/gsworker) and its driver
// (CGhostScriptOperation). Header-only: the worker includes it without linking the module.
//
// The worker is started as `gsworker PARENT SCRATCH ARG0 ARG1 ...`, or as `gsworker PARENT
// SCRATCH` to stand ready for a job that comes later. PARENT is the driver's process id in
// decimal: a worker whose parent is another process (the driver died before the worker could tie
// its end to the driver's) exits at once. SCRATCH is a private folder the driver made for this
// run in its process's scratch space and removes afterwards (Ghostscript's temporary files go
// there; a killed driver's space goes at the next start); an empty SCRATCH keeps the inherited
// TMPDIR. ARG0... is the exact argument vector handed to gsapi_init_with_args (ARG0 is the slot
// Ghostscript reads as its program name). The worker writes records to its standard output,
// nothing else:
//
//   byte 0      type: 'O' one chunk of Ghostscript's standard output,
//                     'E' one chunk of its standard error,
//                     'D' a write found no room (sent once, before 'R'),
//                     'R' the run's result (always the last record),
//                     'W' a ready worker has loaded and waits for its job (then its first record)
//   bytes 1..4  payload length, unsigned 32-bit little-endian
//   bytes 5..   payload: the chunk's bytes unchanged ('O', 'E'); for 'R' exactly four bytes,
//               the gsapi result as a signed 32-bit little-endian integer; for 'D' the errno
//               (ENOSPC, EDQUOT or EFBIG) in the same form; nothing for 'W'
//
// One record per stdio callback: chunk boundaries survive, because progress parsing looks at
// the start of each chunk. A stream that ends without an 'R' record means the worker died.
//
// A ready worker reads its job from standard input as one record of the same form: type 'J',
// the payload ARG0, ARG1, ... each followed by a NUL byte. Loading Ghostscript's library is most
// of a small job's time, so the driver starts the next file's worker while the current one
// runs. A ready worker whose input ends before a whole job came exits with status 5, having run
// nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "WorkerRecords.h"

namespace gsworker {

constexpr char kStdoutRecord = 'O';
constexpr char kStderrRecord = 'E';
constexpr char kResultRecord = 'R';
constexpr char kFullDiskRecord = 'D';
constexpr char kReadyRecord = 'W';
constexpr char kJobRecord = 'J';
using workerio::kHeaderSize;
// Ghostscript's stdio chunks are a few kilobytes; a larger length means a garbled stream.
constexpr uint32_t kMaxPayload = 16u << 20;

// Results of a run that produced no result record. They lie outside Ghostscript's own codes
// (down to about -110), so they never stand for a Ghostscript error.
constexpr int kWorkerLost = -1000;        // the worker ended without a result: crash, kill, cancel
constexpr int kWorkerNotStarted = -1001;  // the pipe or the worker process could not be created

using workerio::AppendRecord;
using workerio::Record;
using workerio::Take;

inline std::string ResultPayload(int code) { return workerio::Int32Payload(code); }

// False unless the payload is exactly four bytes.
inline bool ReadResult(std::string_view payload, int& code) {
    return payload.size() == 4 && workerio::ReadInt32(payload, code);
}

// A job's payload: every argument followed by a NUL (an argument holds none).
inline std::string JobPayload(const std::vector<std::string>& arguments) { return workerio::StringsPayload(arguments); }

// The arguments of a job's payload; false unless it is a list of NUL-terminated arguments.
inline bool ReadJob(std::string_view payload, std::vector<std::string>& arguments) {
    return workerio::ReadStrings(payload, arguments);
}

// Reads the record that starts at `offset` of `buffer`; on kRecord `offset` moves past it.
// An unknown type or an oversized length is kMalformed: nothing after it can be trusted.
inline Take TakeRecord(std::string_view buffer, size_t& offset, Record& out) {
    constexpr char kTypes[] = {kStdoutRecord, kStderrRecord, kResultRecord, kReadyRecord, kJobRecord, kFullDiskRecord};
    return workerio::TakeRecord(buffer, offset, out, std::string_view(kTypes, sizeof kTypes), kMaxPayload);
}

}  // namespace gsworker
