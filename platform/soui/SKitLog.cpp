/*
 * Routes a log line, choosing the target at each call, so lines logged before the application
 * exists go to the debug output.
 */
#include "SKitLog.h"

#include "DebugOutput.h"
#include "SApplication.h"

namespace SOUI {

void KitLog(const SStringW& line) {
    const SApplication* app = SApplication::getSingletonPtr();
    if (app != nullptr && app->GetLogSink()) {
        app->GetLogSink()(line);
        return;
    }
    OutputDebugStringW((line + L"\n").c_str());
}

}  // namespace SOUI
