#pragma once
// Text placed inside a quoted JavaScript string literal ('...' or "..."): whatever the text
// holds, the literal ends where the caller's quote ends and reads back as the same text.

#include <string>
#include <string_view>

// Backslash, both quotes, line breaks (also U+2028 and U+2029) and other control characters are
// escaped; '<' and '>' too, so "</script>" cannot end a script element the text is written into.
std::wstring EscapeJsString(std::wstring_view text);
