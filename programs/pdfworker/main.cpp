// pdfworker: draws the selected pages of one PDF into pictures, in a process of its own, so that
// a decoder on a crafted or huge picture can be stopped at once by a kill, is bounded by the
// address-space cap, and ends only this process when it fails.
//
// Usage: pdfworker PARENT CAP (PdfWorkerProtocol.h). The job and the answers come on standard
// input, records go to standard output. Exit status: 0 after the result record was written,
// 2 when the record channel could not be set up, 3 when the parent stopped reading or answering,
// 4 when the driver was gone before this process could tie its end to the driver's, 5 when the
// input ended without a whole job.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "CPdfPageRenderer.h"
#include "MemoryWatch.h"
#include "PdfWorkerProtocol.h"
#include "ProgramAllocator.h"
#include "RemotePageOutputs.h"
#include "Utf.h"
#include "WorkerChannel.h"

namespace {

bool ReadJob(std::string& input, PdfRenderRequest& request) {
    workerio::Record record;
    constexpr char kTypes[] = {pdfworker::kJobRecord};
    std::vector<std::string> fields;
    if (!workerio::ReadInputRecord(input, record, std::string_view(kTypes, 1), pdfworker::kMaxPayload) ||
        !workerio::ReadStrings(record.payload, fields) || fields.size() != pdfworker::kJobFields) {
        return false;
    }
    request.sourcePath = win32::DecodeUtf8(fields[pdfworker::kSource]);
    request.extension = win32::DecodeUtf8(fields[pdfworker::kExtension]);
    request.longPictureName = win32::DecodeUtf8(fields[pdfworker::kLongPictureName]);
    request.dpi = std::atoi(fields[pdfworker::kDpi].c_str());
    request.longPicture = fields[pdfworker::kLongPicture] == "1";
    request.joinHorizontally = fields[pdfworker::kJoinHorizontally] == "1";
    request.pagesPerLongPicture = std::atoi(fields[pdfworker::kPagesPerLongPicture].c_str());
    request.rangeText = win32::DecodeUtf8(fields[pdfworker::kRangeText]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    UseProgramAllocator();
    if (argc != 3) return 2;
    if (!workerio::TieToParent(argv[1])) return 4;
    const int channel = workerio::SetUpRecordChannel();
    if (channel < 0) return 2;
    memorywatch::Report(channel);
    // Whatever a picture states, no decoder here takes more than this, nor more than the limit
    // this process inherited.
    const unsigned long long cap = std::strtoull(argv[2], nullptr, 10);
    if (cap > 0 && !workerio::CapAddressSpace(cap)) return 2;

    std::string input;
    PdfRenderRequest request;
    if (!ReadJob(input, request)) return 5;
    RemotePageOutputs outputs(channel, input, !request.longPicture);
    CPdfPageRenderer renderer;
    renderer.onProgress = [&outputs](double percent) {
        outputs.SendProgress(std::to_string(percent));
    };
    renderer.onError = [&outputs](int code, const std::wstring& message, const std::wstring&) {
        outputs.Send(pdfworker::kFailureRecord, workerio::Int32Payload(code) + win32::EncodeUtf8(message));
    };
    const bool drawn = renderer.Draw(request, outputs);
    outputs.Send(pdfworker::kResultRecord, workerio::Int32Payload(drawn ? 0 : 1));
    ::close(channel);
    return 0;
}
