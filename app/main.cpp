#include <clocale>

#include "CPDFCompressPart.h"
#include "CVVideoCompressPart.h"
#include "ProcessStartup.h"
#include "WinMain.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    win32::SetProcessArguments(argc, argv);
    CPDFCompressPart::RegisterWithShell();
    CVVideoCompressPart::RegisterWithShell();
    return wWinMain(nullptr, nullptr, nullptr, 0);
}
