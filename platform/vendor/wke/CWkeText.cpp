#include "CWkeText.h"

#include <glib.h>

namespace wke {

std::string WideToUtf8(const wchar_t* text) {
    std::string out;
    if (text == nullptr) return out;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        gunichar c = static_cast<gunichar>(*p);
        if (!g_unichar_validate(c)) c = 0xFFFD;
        char buf[8];
        out.append(buf, static_cast<size_t>(g_unichar_to_utf8(c, buf)));
    }
    return out;
}

std::wstring Utf8ToWide(const char* text) {
    std::wstring out;
    if (text == nullptr) return out;
    gchar* valid = g_utf8_make_valid(text, -1);
    for (const gchar* p = valid; *p != '\0'; p = g_utf8_next_char(p)) out += static_cast<wchar_t>(g_utf8_get_char(p));
    g_free(valid);
    return out;
}

}  // namespace wke
