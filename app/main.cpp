#include <sys/prctl.h>

#include <csignal>
#include <clocale>

#include "CImage2PDFPart.h"
#include "CPDF2ImagePart.h"
#include "CPDFCompressPart.h"
#include "CVVideoCompressPart.h"
#include "EndSignals.h"
#include "ProcessStartup.h"
#include "ProgramAllocator.h"
#include "SPartMoudleImageController.h"
#include "WinMain.h"

int main(int argc, char** argv) {
    UseProgramAllocator();
    // From here on an end signal closes the program cleanly, at whatever step it comes.
    InstallEndSignalHandling();
    std::setlocale(LC_ALL, "C.UTF-8");
    // The launcher's exec named the process after this file: the process list shows the program.
    ::prctl(PR_SET_NAME, "PelloraRODiver");
    // A write past a file-size limit then fails with EFBIG, which fails only its row as a full
    // disk does, instead of ending the program. The workers we start inherit it.
    ::signal(SIGXFSZ, SIG_IGN);
    win32::SetProcessArguments(argc, argv);
    CImage2PDFPart::RegisterWithShell();
    CPDF2ImagePart::RegisterWithShell();
    CPDFCompressPart::RegisterWithShell();
    CVVideoCompressPart::RegisterWithShell();
    SPartMoudleImageController::RegisterWithShell();
    return wWinMain(nullptr, nullptr, nullptr, 0);
}
