#pragma once
// The byte streams between the page-drawing worker (programs/pdfworker) and its driver
// (CPdfPageWorker). Header-only: the worker includes it without linking the module.
//
// The worker is started as `pdfworker PARENT CAP`: PARENT is the driver's process id in decimal
// (a worker whose parent is another process exits at once), CAP the bytes its address space may
// take (0: no cap). Records (WorkerRecords.h) go both ways.
//
// To the worker, on its standard input:
//   'J' the job, once: the strings of JobField's order, each followed by a NUL
//   'A' the answer to an 'N' or a 'B': the errno of the failure as a signed 32-bit integer (0:
//       made), then the path to write the picture through (UTF-8); to a 'B', then for each
//       picture made ahead a NUL, its name, a NUL and its path
// From the worker, on its standard output:
//   'N' make the hidden file of the picture named so (UTF-8); the worker waits for its 'A'. The
//       driver makes only a selected page's number or a long picture's name, each once, and
//       only once the picture made before it was sealed; any other name ends the run.
//   'B' as 'N', and the selected pages after it are made ahead, in order, as many as make
//       kPicturesAhead pictures in all (only for a run of pages whose count the driver knows);
//       the worker draws them in that order without asking again, and asks again only once every
//       picture it was given is sealed
//   'S' the picture made first of those not sealed yet is complete; a picture never sealed fails
//       the run
//   'P' the run's progress: its percent as text
//   'F' a failure: the renderer's code as a signed 32-bit integer, then its words (UTF-8)
//   'M' memory ran out: an allocation met the cap (sent at most once, at once)
//   'T' a picture's decoder asked for more than the picture can need: the page is refused (at
//       most once, at once)
//   'R' the end: 0 every picture is drawn, 1 not (always the last record: any record after it
//       fails the run)
// A stream that ends without an 'R' record means the worker died. The driver writes to the
// worker only as the worker reads: a worker that stops reading holds it no longer than a stop.
// The job's range text names the selected pages by number (SelectedPageSpans::Text) when the
// driver knows the page count (PdfRenderRequest::pageCount), so a page the document gained since
// it was counted is not drawn; else it is the request's.

#include <cstdint>
#include <string_view>

#include "WorkerRecords.h"

namespace pdfworker {

constexpr char kJobRecord = 'J';
constexpr char kAnswerRecord = 'A';
constexpr char kBeginRecord = 'N';
constexpr char kAheadRecord = 'B';
constexpr char kSealRecord = 'S';
constexpr char kProgressRecord = 'P';
constexpr char kFailureRecord = 'F';
constexpr char kMemoryRecord = 'M';
constexpr char kRefusedRecord = 'T';
constexpr char kResultRecord = 'R';
// Names, words and the page selection are short; a longer record means a garbled stream.
constexpr uint32_t kMaxPayload = 16u << 20;

constexpr std::string_view kFromWorker = "NBSPFMTR";

// The pictures a 'B' makes at most: a worker drawing quick pages wakes its driver once for these,
// not once a page, and the driver holds no more than these open.
constexpr int kPicturesAhead = 8;

// The job's strings, in this order.
enum JobField { kSource, kExtension, kLongPictureName, kDpi, kLongPicture, kJoinHorizontally, kPagesPerLongPicture,
                kRangeText, kJobFields };

}  // namespace pdfworker
