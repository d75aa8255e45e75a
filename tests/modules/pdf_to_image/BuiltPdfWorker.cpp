// Every test of this program that draws pages runs the page worker of the build, not one beside
// the test program.

#include "CPdfPageWorker.h"
#include "Utf.h"

namespace {

const bool kUsesBuiltWorker = [] {
    CPdfPageWorker::SetWorkerPath(win32::DecodeUtf8(PELLORA_PDFWORKER_PATH));
    return true;
}();

}  // namespace
