/*
 * Expands a printf-style wide format by parsing each conversion into a Spec, taking the matching
 * typed argument and appending the result to one output string. Numbers are handed to snprintf
 * with a rebuilt narrow format, while strings and characters are padded here. Failure at any step
 * travels up as false and becomes nullopt in Run, so partial output is never returned. The order
 * of parsing matters, because `*` widths and precisions draw from the same argument sequence as
 * the values.
 */
#include "WideFormat.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Utf.h"

namespace win32 {
namespace {

enum class Width { Default, Char, Short, Long, LongLong, Size };

// One parsed conversion. A width or precision of -1 means absent, which differs from 0: `%.0f`
// prints no decimals, while `%f` leaves the choice to snprintf.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    Width length = Width::Default;
    bool forceNarrow = false;  // h, hh
    bool forceWide = false;    // l, w
    wchar_t conv = 0;
};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Reads digits at format[i]; false when there are none.
bool ReadNumber(std::wstring_view f, size_t& i, int& out) {
    if (i >= f.size() || !IsDigit(f[i])) return false;
    int64_t v = 0;
    while (i < f.size() && IsDigit(f[i])) {
        v = v * 10 + (f[i] - L'0');
        if (v > 1'000'000) return false;  // a width no caller means
        ++i;
    }
    out = static_cast<int>(v);
    return true;
}

// Good for one Run only, since that moves the output away and the argument cursor is not rewound.
// The format and the string arguments are held as views, so their text must outlive the object.
class Formatter {
public:
    Formatter(std::wstring_view format, std::initializer_list<FormatArg> args, FormatFlavor flavor)
        : m_f(format), m_args(args), m_flavor(flavor) {}

    std::optional<std::wstring> Run() {
        for (size_t i = 0; i < m_f.size();) {
            if (m_f[i] != L'%') {
                m_out.push_back(m_f[i++]);
                continue;
            }
            ++i;
            if (i < m_f.size() && m_f[i] == L'%') {
                m_out.push_back(L'%');
                ++i;
                continue;
            }
            if (!Conversion(i)) return std::nullopt;
        }
        return std::move(m_out);
    }

private:
    // Takes the next argument, or the numbered one in positional mode.
    const FormatArg* Take(int position) {
        if (position > 0) {
            if (m_mode == Mode::Sequential) return nullptr;
            m_mode = Mode::Positional;
            return position <= static_cast<int>(m_args.size()) ? &m_args[position - 1] : nullptr;
        }
        if (m_mode == Mode::Positional) return nullptr;
        m_mode = Mode::Sequential;
        return m_next < m_args.size() ? &m_args[m_next++] : nullptr;
    }

    bool Conversion(size_t& i) {
        Spec s;
        int position = 0;
        {
            // Looks ahead with a copy of the index, because leading digits may be a position or a
            // width. In `%2$d` the 2 is a position and parsing resumes after the `$`; in `%10d` no
            // `$` follows, so `i` stays put and the 10 is read again as the width.
            size_t j = i;
            int n = 0;
            if (ReadNumber(m_f, j, n) && j < m_f.size() && m_f[j] == L'$' && n > 0) {
                position = n;
                i = j + 1;
            }
        }
        // Flags are consumed before the width, so in `%08d` the 0 becomes a flag and the 8 the
        // width.
        while (i < m_f.size() && std::wstring_view(L"-+ #0").find(m_f[i]) != std::wstring_view::npos)
            s.flags.push_back(static_cast<char>(m_f[i++]));
        if (i < m_f.size() && m_f[i] == L'*') {
            ++i;
            // The width is taken before the value: `%*d` with 5 and 42 gives 42 right-aligned in
            // five columns. It is refused together with a position.
            const FormatArg* a = position > 0 ? nullptr : Take(0);
            if (!a || (a->kind() != FormatArg::Kind::Int && a->kind() != FormatArg::Kind::UInt)) return false;
            s.width = static_cast<int>(a->AsInt());
            // A negative `*` width means left alignment in the absolute width, as in C.
            if (s.width < 0) {
                s.flags.push_back('-');
                s.width = -s.width;
            }
        } else {
            ReadNumber(m_f, i, s.width);
        }
        if (i < m_f.size() && m_f[i] == L'.') {
            ++i;
            // A dot without digits means precision 0, so this is set before the digits are tried.
            s.precision = 0;
            if (i < m_f.size() && m_f[i] == L'*') {
                ++i;
                const FormatArg* a = position > 0 ? nullptr : Take(0);
                if (!a || (a->kind() != FormatArg::Kind::Int && a->kind() != FormatArg::Kind::UInt)) return false;
                // A negative `*` precision counts as none given.
                s.precision = a->AsInt() < 0 ? -1 : static_cast<int>(a->AsInt());
            } else {
                ReadNumber(m_f, i, s.precision);
            }
        }
        if (!ReadLength(i, s)) return false;
        if (i >= m_f.size()) return false;
        s.conv = m_f[i++];
        const FormatArg* a = Take(position);
        if (!a) return false;
        return Emit(s, *a);
    }

    // Longer prefixes are tested before their first letters; otherwise `I64` would be read as `I`
    // and leave 64 behind. Having no prefix is normal, so the result is always true.
    bool ReadLength(size_t& i, Spec& s) {
        auto starts = [&](std::wstring_view w) { return m_f.substr(i, w.size()) == w; };
        if (starts(L"I64")) { s.length = Width::LongLong; i += 3; return true; }
        if (starts(L"I32")) { s.length = Width::Long; i += 3; return true; }
        if (starts(L"hh")) { s.length = Width::Char; s.forceNarrow = true; i += 2; return true; }
        if (starts(L"ll")) { s.length = Width::LongLong; i += 2; return true; }
        if (i >= m_f.size()) return true;
        switch (m_f[i]) {
            case L'h': s.length = Width::Short; s.forceNarrow = true; ++i; break;
            case L'l': s.length = Width::Long; s.forceWide = true; ++i; break;
            case L'w': s.forceWide = true; ++i; break;
            case L'L': ++i; break;
            case L'q': s.length = Width::LongLong; ++i; break;
            case L'I':
            case L'z':
            case L'j':
            case L't': s.length = Width::Size; ++i; break;
            default: break;
        }
        return true;
    }

    bool Emit(const Spec& s, const FormatArg& a) {
        switch (s.conv) {
            case L'd':
            case L'i':
            case L'u':
            case L'o':
            case L'x':
            case L'X': return EmitInteger(s, a);
            case L'e':
            case L'E':
            case L'f':
            case L'F':
            case L'g':
            case L'G':
            case L'a':
            case L'A': return EmitDouble(s, a);
            case L's':
            case L'S': return EmitString(s, a);
            case L'c':
            case L'C': return EmitChar(s, a);
            case L'p': return EmitPointer(s, a);
            default: return false;  // %n and anything unknown
        }
    }

    static bool IsInteger(const FormatArg& a) {
        return a.kind() == FormatArg::Kind::Int || a.kind() == FormatArg::Kind::UInt;
    }

    // `%hhd` with 300 prints 44, and `%u` with -1 prints 4294967295. After narrowing, the value is
    // still passed as a 64-bit type, which is why the rebuilt format always carries `ll`, whatever
    // prefix the caller wrote.
    bool EmitInteger(const Spec& s, const FormatArg& a) {
        if (!IsInteger(a)) return false;
        const bool isSigned = s.conv == L'd' || s.conv == L'i';
        long long sv = a.AsInt();
        unsigned long long uv = a.AsUInt();
        // Narrow the value to the width the format names; %d and %ld are 32 bits on Windows.
        switch (s.length) {
            case Width::Char: sv = static_cast<signed char>(sv); uv = static_cast<unsigned char>(uv); break;
            case Width::Short: sv = static_cast<short>(sv); uv = static_cast<unsigned short>(uv); break;
            case Width::Default:
            case Width::Long: sv = static_cast<int32_t>(sv); uv = static_cast<uint32_t>(uv); break;
            case Width::LongLong:
            case Width::Size: break;
        }
        std::string spec = "%" + s.flags;
        if (s.width >= 0) spec += std::to_string(s.width);
        if (s.precision >= 0) spec += "." + std::to_string(s.precision);
        spec += "ll";
        spec.push_back(static_cast<char>(s.conv));
        return isSigned ? AppendPrintf(spec, sv) : AppendPrintf(spec, uv);
    }

    // Integers are refused rather than converted, so `%f` with 1 fails where 1.0 works.
    bool EmitDouble(const Spec& s, const FormatArg& a) {
        double v = 0;
        if (a.kind() == FormatArg::Kind::Double) {
            v = a.AsDouble();
        } else {
            return false;
        }
        std::string spec = "%" + s.flags;
        if (s.width >= 0) spec += std::to_string(s.width);
        if (s.precision >= 0) spec += "." + std::to_string(s.precision);
        spec.push_back(static_cast<char>(s.conv));
        return AppendPrintf(spec, v);
    }

    // Integers are accepted as addresses too. Any precision in the format is ignored in favour of
    // the fixed 16 digits: 0x1A2B prints as 0000000000001A2B.
    bool EmitPointer(const Spec& s, const FormatArg& a) {
        if (a.kind() != FormatArg::Kind::Pointer && !IsInteger(a)) return false;
        std::string spec = "%" + s.flags;
        if (s.width >= 0) spec += std::to_string(s.width);
        spec += ".16llX";  // Windows prints pointers as 16 upper-case hex digits
        return AppendPrintf(spec, static_cast<unsigned long long>(a.AsUInt()));
    }

    // The argument's own kind decides how the text is read, so `%s` and `%S` act alike here.
    // Narrow text is decoded before the cut, so precision counts characters rather than bytes and
    // cannot split a UTF-8 sequence.
    bool EmitString(const Spec& s, const FormatArg& a) {
        std::wstring text;
        if (a.kind() == FormatArg::Kind::WideStr) {
            text = a.Wide();
        } else if (a.kind() == FormatArg::Kind::NarrowStr) {
            text = DecodeUtf8(a.Narrow());
        } else {
            return false;
        }
        if (s.precision >= 0 && static_cast<size_t>(s.precision) < text.size()) text.resize(s.precision);
        Pad(s, text);
        return true;
    }

    bool EmitChar(const Spec& s, const FormatArg& a) {
        if (!IsInteger(a)) return false;
        // In the wide flavour `%C` is narrow and `%c` wide; the narrow flavour swaps them. An `h`
        // prefix overrides both, and `l` or `w` forces wide unless `h` was given.
        const bool narrow = s.forceNarrow || (!s.forceWide && ((s.conv == L'C') == (m_flavor == FormatFlavor::Wide)));
        auto code = static_cast<uint64_t>(a.AsUInt());
        if (narrow) code &= 0xFF;
        // A narrow code is a single byte, and from 0x80 up one byte alone is not valid UTF-8,
        // hence the replacement character.
        std::wstring text(1, code < 0x80 || !narrow ? static_cast<wchar_t>(code) : kReplacementChar);
        Pad(s, text);
        return true;
    }

    // Fills with spaces only, so a `0` flag has no effect on strings and characters. Text longer
    // than the width is kept whole.
    void Pad(const Spec& s, const std::wstring& text) {
        const size_t width = s.width > 0 ? static_cast<size_t>(s.width) : 0;
        const size_t fill = width > text.size() ? width - text.size() : 0;
        const bool left = s.flags.find('-') != std::string::npos;
        if (!left) m_out.append(fill, L' ');
        m_out += text;
        if (left) m_out.append(fill, L' ');
    }

    template <class T>
    bool AppendPrintf(const std::string& spec, T value) {
        // The first call only measures. Its count excludes the terminator, so the buffer gets one
        // more byte and the loop below leaves that byte out.
        const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
        if (n < 0) return false;
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::snprintf(buf.data(), buf.size(), spec.c_str(), value);
        // Going through unsigned char keeps a byte of 0x80 or more from turning into a negative or
        // huge wide character.
        for (int k = 0; k < n; ++k) m_out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(buf[k])));
        return true;
    }

    enum class Mode { Unknown, Sequential, Positional };

    std::wstring_view m_f;
    std::vector<FormatArg> m_args;
    FormatFlavor m_flavor;
    size_t m_next = 0;
    Mode m_mode = Mode::Unknown;
    std::wstring m_out;
};

}  // namespace

// The result owns its text, so the viewed arguments need to live only until this returns.
std::optional<std::wstring> TryFormatArgs(std::wstring_view format, std::initializer_list<FormatArg> args,
                                          FormatFlavor flavor) {
    return Formatter(format, args, flavor).Run();
}

}  // namespace win32
