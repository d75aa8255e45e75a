#include <clocale>

#include "CImage2PDFPart.h"
#include "CPDF2ImagePart.h"
#include "CPDFCompressPart.h"
#include "CVVideoCompressPart.h"
#include "ProcessStartup.h"
#include "SPartMoudleImageController.h"
#include "WinMain.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    win32::SetProcessArguments(argc, argv);
    // A later start hands over before the toolkit and the engines start: most of a start's cost.
    if (HandOffToListeningInstance(win32::GetProcessArguments())) return 0;
    CImage2PDFPart::RegisterWithShell();
    CPDF2ImagePart::RegisterWithShell();
    CPDFCompressPart::RegisterWithShell();
    CVVideoCompressPart::RegisterWithShell();
    SPartMoudleImageController::RegisterWithShell();
    return wWinMain(nullptr, nullptr, nullptr, 0);
}
