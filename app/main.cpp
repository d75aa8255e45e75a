#include <clocale>
#include <cstdio>

int main() {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::puts("PelloraRODiver: the engines and the window kit are built; the main window is not written yet.");
    return 0;
}
