// A program for the crash-report tests: prepares and registers the crash observer as start-up
// does, then ends as its argument says: "segv" (a write through a null pointer), "threads"
// (two threads doing so at once), "abort", or "exit" (a normal end); "held" ends normally too,
// but first opens a file without close-on-exec, as a library might. A second argument names
// the program folder to use instead of the build's (one without the uploader, say). Its stderr
// goes to its stdout, so the uploader's message lines reach whoever reads that.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "AccountManager.h"
#include "CBLLDumpCatchUpload.h"
#include "CPluginLibrary.h"
#include "CrashDumpRegistration.h"
#include "ProductIdentity.h"

namespace {

void WriteThroughNull() {
    // The pointer itself is volatile, so the compiler cannot see the null and drop the write.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    const char* mode = argc > 1 ? argv[1] : "exit";
    CPluginLibrary::SetFolderForTesting(argc > 2 ? argv[2] : PELLORA_PROGRAM_DIR);
    if (std::strcmp(mode, "held") == 0 && ::open("/dev/null", O_RDONLY) < 0) return 4;
    const ProductIdentity identity = ProductIdentity::Load();
    InitAccountServiceOnce(identity);
    static CBLLDumpCatchUpload observer;
    observer.Prepare(identity.logServiceBase);
    if (RegisterCrashObserver(&observer) != CrashDumpResult::Registered) return 3;
    std::fflush(stdout);

    if (std::strcmp(mode, "segv") == 0) WriteThroughNull();
    if (std::strcmp(mode, "abort") == 0) std::abort();
    if (std::strcmp(mode, "threads") == 0) {
        std::atomic<int> ready{0};
        auto crash = [&ready] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            WriteThroughNull();
        };
        std::thread a(crash);
        std::thread b(crash);
        a.join();
        b.join();
    }
    return 0;
}
