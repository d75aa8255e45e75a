// gsworker: runs one Ghostscript job through gsapi and streams its standard output and error
// back to the parent as framed records (GsWorkerProtocol.h), then the run's result.
//
// Usage: gsworker PARENT SCRATCH [ARG0 ARG1 ...] (GsWorkerProtocol.h): PARENT is the driver's
// process id, SCRATCH Ghostscript's TMPDIR, ARG0... the argument vector for gsapi_init_with_args;
// without them the worker says it is ready and reads its job from standard input.
// The job runs in a process of its own so that the parent can stop it at once by killing it
// (Debian's libgs never calls the poll callback) and so that a crash inside Ghostscript on a
// hostile file ends only this process. Exit status: 0 after the result record was written,
// 2 when the record channel could not be set up, 3 when the parent stopped reading, 4 when the
// driver was gone before this process could tie its end to the driver's, 5 when a ready worker's
// input ended without a whole job.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include "GsWorkerProtocol.h"
#include "WorkerChannel.h"
#include "WriteFailures.h"

namespace {

// The callbacks' handle: the record channel's descriptor.
int ChannelOf(void* handle) { return *static_cast<const int*>(handle); }

using workerio::SendRecord;

// The process has no console: Ghostscript meets the end of its input at once.
int GSDLLCALL StdinFn(void* /*handle*/, char* /*buffer*/, int /*length*/) { return 0; }

int GSDLLCALL StdoutFn(void* handle, const char* text, int length) {
    if (length <= 0) return 0;
    SendRecord(ChannelOf(handle), gsworker::kStdoutRecord, std::string_view(text, static_cast<size_t>(length)));
    return length;
}

int GSDLLCALL StderrFn(void* handle, const char* text, int length) {
    if (length <= 0) return 0;
    SendRecord(ChannelOf(handle), gsworker::kStderrRecord, std::string_view(text, static_cast<size_t>(length)));
    return length;
}

// Cancelling is the parent's kill; the library would not call this anyway.
int GSDLLCALL PollFn(void* /*handle*/) { return 0; }

// The gsapi sequence of one run: a fresh instance, stdio and poll bound to us, UTF-8
// arguments, init; exit always; quit (-101) and success take exit's result.
int RunGhostscript(int* channel, int argc, char** argv) {
    void* instance = nullptr;
    int code = gsapi_new_instance(&instance, nullptr);
    if (code < 0) return code;
    gsapi_set_stdio_with_handle(instance, StdinFn, StdoutFn, StderrFn, channel);
    gsapi_set_poll_with_handle(instance, PollFn, channel);
    code = gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8);
    if (code == 0) code = gsapi_init_with_args(instance, argc, argv);
    const int exitCode = gsapi_exit(instance);
    if (code == 0 || code == gs_error_Quit) code = exitCode;
    gsapi_delete_instance(instance);
    return code;
}

// A ready worker's job: one 'J' record read from standard input. False when the input ends
// first or holds anything else.
bool ReadJobFromInput(std::vector<std::string>& arguments) {
    std::string buffer;
    gsworker::Record record;
    constexpr char kTypes[] = {gsworker::kJobRecord};
    return workerio::ReadInputRecord(buffer, record, std::string_view(kTypes, 1), gsworker::kMaxPayload) &&
           gsworker::ReadJob(record.payload, arguments) && !arguments.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    // A job never outlives the program.
    if (!workerio::TieToParent(argv[1])) return 4;
    int channel = workerio::SetUpRecordChannel();
    if (channel < 0) return 2;

    // Ghostscript's temporary files go to the driver's scratch folder, which it removes even
    // when it had to kill us.
    if (argv[2][0] != '\0') ::setenv("TMPDIR", argv[2], 1);
    // A ready worker says so, then waits for its job.
    std::vector<std::string> job;
    std::vector<char*> jobArgv;
    if (argc == 3) {
        SendRecord(channel, gsworker::kReadyRecord, std::string_view());
        if (!ReadJobFromInput(job)) return 5;
        for (std::string& argument : job) jobArgv.push_back(argument.data());
        jobArgv.push_back(nullptr);
    }
    const int code = argc > 3 ? RunGhostscript(&channel, argc - 3, argv + 3)
                              : RunGhostscript(&channel, static_cast<int>(job.size()), jobArgv.data());
    // Ghostscript says only "ioerror"; the driver names a full disk as such.
    if (const int full = FirstFullDiskErrno()) SendRecord(channel, gsworker::kFullDiskRecord, gsworker::ResultPayload(full));
    SendRecord(channel, gsworker::kResultRecord, gsworker::ResultPayload(code));
    ::close(channel);
    return 0;
}
