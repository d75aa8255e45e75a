/*
 * Reads the real-time clock once and splits that single reading into local calendar fields, so the
 * seconds and milliseconds belong together; a null pointer is ignored.
 */
#include "SysTime.h"

#include <ctime>

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, so 124 becomes 2024 and month 0 becomes 1.
    out->wYear = static_cast<WORD>(local.tm_year + 1900);
    out->wMonth = static_cast<WORD>(local.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    out->wDay = static_cast<WORD>(local.tm_mday);
    out->wHour = static_cast<WORD>(local.tm_hour);
    out->wMinute = static_cast<WORD>(local.tm_min);
    out->wSecond = static_cast<WORD>(local.tm_sec);
    // Integer division truncates: 999,999,999 ns gives 999, so the field stays below 1000.
    out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}
