#pragma once
// The one wide formatter of the program. It takes printf formats as Windows' wide functions
// read them: in a wide format %s and %c are wide and %S, %hs, %C narrow (UTF-8); %ld is 32 bits,
// %I64d and %lld 64 bits; "%1$s" positional forms as the _p functions accept. Arguments carry
// their type, so a string is printed by what it is and a mismatch (an int for %s, too few
// arguments, an unknown conversion) fails the whole call instead of reading garbage.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace win32 {

class FormatArg {
public:
    enum class Kind { Int, UInt, Double, WideStr, NarrowStr, Pointer };

    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    FormatArg(T v) {  // NOLINT(google-explicit-constructor)
        if constexpr (std::is_signed_v<T> || std::is_same_v<T, wchar_t> || std::is_same_v<T, bool>) {
            m_kind = Kind::Int;
            m_int = static_cast<int64_t>(v);
        } else {
            m_kind = Kind::UInt;
            m_uint = static_cast<uint64_t>(v);
        }
    }
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}  // NOLINT
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    FormatArg(T v) : m_kind(Kind::Double), m_double(static_cast<double>(v)) {}  // NOLINT

    template <class T>
    FormatArg(T* p) {  // NOLINT(google-explicit-constructor)
        using U = std::remove_cv_t<T>;
        if constexpr (std::is_same_v<U, wchar_t>) {
            SetWide(p);
        } else if constexpr (std::is_same_v<U, char>) {
            SetNarrow(p);
        } else {
            m_kind = Kind::Pointer;
            m_uint = reinterpret_cast<uintptr_t>(p);
        }
    }
    FormatArg(const std::wstring& s) : m_kind(Kind::WideStr), m_wide(s) {}       // NOLINT
    FormatArg(std::wstring_view s) : m_kind(Kind::WideStr), m_wide(s) {}         // NOLINT
    FormatArg(const std::string& s) : m_kind(Kind::NarrowStr), m_narrow(s) {}    // NOLINT
    FormatArg(std::string_view s) : m_kind(Kind::NarrowStr), m_narrow(s) {}      // NOLINT
    // Any string class with a c_str() of wide or narrow characters (the kit's strings).
    template <class S, class C = std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<const S&>().c_str())>>,
              std::enable_if_t<!std::is_same_v<S, std::wstring> && !std::is_same_v<S, std::string> &&
                                   (std::is_same_v<C, wchar_t> || std::is_same_v<C, char>),
                               int> = 0>
    FormatArg(const S& s) : FormatArg(s.c_str()) {}  // NOLINT

    Kind kind() const { return m_kind; }
    int64_t AsInt() const { return m_kind == Kind::Int ? m_int : static_cast<int64_t>(m_uint); }
    uint64_t AsUInt() const { return m_kind == Kind::Int ? static_cast<uint64_t>(m_int) : m_uint; }
    double AsDouble() const { return m_double; }
    // Null string pointers read as "(null)", as the Windows CRT prints them.
    std::wstring_view Wide() const { return m_null ? std::wstring_view(L"(null)") : m_wide; }
    std::string_view Narrow() const { return m_null ? std::string_view("(null)") : m_narrow; }
    bool IsNull() const { return m_null; }

private:
    void SetWide(const wchar_t* p) {
        m_kind = Kind::WideStr;
        m_null = p == nullptr;
        if (p) m_wide = p;
    }
    void SetNarrow(const char* p) {
        m_kind = Kind::NarrowStr;
        m_null = p == nullptr;
        if (p) m_narrow = p;
    }

    Kind m_kind = Kind::Int;
    int64_t m_int = 0;
    uint64_t m_uint = 0;
    double m_double = 0;
    bool m_null = false;
    std::wstring_view m_wide;
    std::string_view m_narrow;
};

enum class FormatFlavor { Wide, Narrow };  // which character width %s and %c name

// Formats `format` with `args`; nullopt when the format and the arguments do not fit.
std::optional<std::wstring> TryFormatArgs(std::wstring_view format, std::initializer_list<FormatArg> args,
                                          FormatFlavor flavor = FormatFlavor::Wide);

template <class... A>
std::optional<std::wstring> TryFormatW(std::wstring_view format, const A&... args) {
    return TryFormatArgs(format, {FormatArg(args)...});
}

// As TryFormatW; an empty string when formatting fails (the Windows functions' -1 case).
template <class... A>
std::wstring FormatW(std::wstring_view format, const A&... args) {
    return TryFormatArgs(format, {FormatArg(args)...}).value_or(std::wstring());
}

}  // namespace win32
