/*
 * Turns the text of a number field into a value to store, a possible new text and the state of the
 * step buttons, and converts target sizes to and from bytes. Nothing is kept between calls.
 */
#include "ImgParamFields.h"

#include <climits>
#include <cwchar>

#include "WideFormat.h"

int NumberFieldValue(const std::wstring& text) {
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    // A long may be wider than an int, so a plain cast could wrap a huge number into a small or
    // negative one.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

NumberFieldOutcome StepNumberField(const std::wstring& text, int delta, int max) {
    NumberFieldOutcome out;
    const int v = NumberFieldValue(text) + delta;
    // Set before the range check, so a refused step updates the buttons too: "100" plus 1 with max
    // 100 stores nothing and disables up.
    out.upEnabled = v < max;
    out.downEnabled = v > 1;
    if (v < 1 || v > max) return out;
    out.store = true;
    out.value = v;
    out.rewrite = true;
    out.text = std::to_wstring(v);
    return out;
}

NumberFieldOutcome TypeNumberField(const std::wstring& text, int max) {
    NumberFieldOutcome out;
    const int v = NumberFieldValue(text);
    const int c = v < 1 ? 1 : v > max ? max : v;
    out.store = true;
    out.value = c;
    out.upEnabled = c < max;
    out.downEnabled = c > 1;
    // Text whose value is in range stays as typed: "12abc" stores 12 unchanged, while "0" becomes
    // "1".
    out.rewrite = c != v;
    if (out.rewrite) out.text = std::to_wstring(c);
    return out;
}

TargetSizeOutcome TypeTargetSize(const std::wstring& text, int unit) {
    TargetSizeOutcome out;
    float x = static_cast<float>(std::wcstod(text.c_str(), nullptr));
    const int cap = unit == 0 ? kMaxTargetKilobytes : kMaxTargetMegabytes;
    // Out of range would wrap in 32 bits: below 0 to almost 4 GB, and so would too many KB.
    if (x < 0.0f || x > static_cast<float>(cap)) {
        x = x < 0.0f ? 0.0f : static_cast<float>(cap);
        out.rewrite = true;
        out.text = std::to_wstring(static_cast<int>(x));
    }
    // Fractions count: "1.5" MB gives 1572864. The largest result, 4095 MB, is 4293918720 and fits
    // 32 bits.
    const double bytes = static_cast<double>(x) * (unit == 0 ? 1024.0 : 1048576.0);
    out.bytes = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(bytes)));
    return out;
}

TargetSizeDisplay ShowTargetSize(uint32_t bytes) {
    TargetSizeDisplay out;
    const float kb = static_cast<float>(bytes) * (1.0f / 1024.0f);
    // The unit is chosen before rounding: 204800 shows 200 KB, 1048576 shows 1 MB, and 1048575
    // still shows 1024 KB.
    if (kb < 1024.0f) {
        out.text = win32::FormatW(L"%.0f", static_cast<double>(kb));
        return out;
    }
    out.text = win32::FormatW(L"%.0f", static_cast<double>(kb / 1024.0f));
    out.unit = 1;
    return out;
}
