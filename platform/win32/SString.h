/*
 * Wraps one std::basic_string in a template for wide and narrow text, with int lengths and
 * positions and -1 for not found. Null pointers count as empty text in construction, comparison
 * and appending. Left, Right, Mid and Insert clamp positions into the string, while GetAt and
 * SetAt throw when out of range. Format widens its format, runs the formatter on wide text and
 * converts the result back, so both string types share one formatting path.
 */
#pragma once
// The kit's string classes SStringW and SStringA: value strings with the kit's method names.
// Wide text is UTF-32 in memory here; narrow text is UTF-8 by convention. Format takes the
// Windows-style formats of the program through the one project formatter.

#include <algorithm>
#include <compare>
#include <cwctype>
#include <string>
#include <string_view>

#include "Utf.h"
#include "WideFormat.h"

namespace SOUI {

template <class T>
class SStringT {
public:
    using StdString = std::basic_string<T>;
    using View = std::basic_string_view<T>;

    SStringT() = default;
    // std::basic_string must not be built from a null pointer, so null is turned into an empty
    // string first.
    SStringT(const T* s) : m_s(s ? s : StdString()) {}  // NOLINT(google-explicit-constructor)
    SStringT(const T* s, int length) : m_s(s && length > 0 ? StdString(s, static_cast<size_t>(length)) : StdString()) {}
    SStringT(const StdString& s) : m_s(s) {}  // NOLINT(google-explicit-constructor)
    SStringT(StdString&& s) : m_s(std::move(s)) {}  // NOLINT(google-explicit-constructor)
    SStringT(View s) : m_s(s) {}  // NOLINT(google-explicit-constructor)
    // The sign test comes before the cast: a repeat of -1 would otherwise become a huge size_t.
    SStringT(T ch, int repeat = 1) : m_s(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    const T* c_str() const { return m_s.c_str(); }
    // The pointer refers to this string's own buffer, so it holds only until the string is changed
    // or destroyed.
    operator const T*() const { return m_s.c_str(); }  // NOLINT(google-explicit-constructor)
    const StdString& str() const { return m_s; }
    operator View() const { return m_s; }  // NOLINT(google-explicit-constructor)

    // A negative index casts to a huge size_t, so at() throws std::out_of_range for it as well as
    // for an index equal to the length.
    T GetAt(int i) const { return m_s.at(static_cast<size_t>(i)); }
    void SetAt(int i, T ch) { m_s.at(static_cast<size_t>(i)) = ch; }
    T operator[](int i) const { return GetAt(i); }

    SStringT& operator+=(const SStringT& o) { m_s += o.m_s; return *this; }
    SStringT& operator+=(const T* o) { if (o) m_s += o; return *this; }
    SStringT& operator+=(T ch) { m_s.push_back(ch); return *this; }
    SStringT& Append(const SStringT& o) { return *this += o; }

    friend SStringT operator+(SStringT a, const SStringT& b) { return a += b; }
    friend SStringT operator+(SStringT a, const T* b) { return a += b; }
    friend SStringT operator+(const T* a, const SStringT& b) { return SStringT(a) += b; }
    friend SStringT operator+(SStringT a, T ch) { return a += ch; }
    friend bool operator==(const SStringT& a, const SStringT& b) { return a.m_s == b.m_s; }
    friend bool operator==(const SStringT& a, const T* b) { return a.m_s == (b ? b : StdString()); }
    friend bool operator!=(const SStringT& a, const SStringT& b) { return !(a == b); }
    friend bool operator!=(const SStringT& a, const T* b) { return !(a == b); }
    friend bool operator<(const SStringT& a, const SStringT& b) { return a.m_s < b.m_s; }
    // Without this, C++20 orders two strings (in pairs, tuples, maps of pairs) through the
    // pointer conversion, comparing buffer addresses.
    friend auto operator<=>(const SStringT& a, const SStringT& b) { return a.m_s <=> b.m_s; }

    int Compare(const T* o) const { return m_s.compare(o ? o : StdString()); }
    // Lowers two copies and compares those, so neither operand changes and the order is that of
    // the lowered text.
    int CompareNoCase(const T* o) const {
        SStringT a(*this), b(o);
        a.MakeLower();
        b.MakeLower();
        return a.Compare(b);
    }

    SStringT Left(int n) const { return Mid(0, n); }
    SStringT Right(int n) const {
        const int len = GetLength();
        n = std::clamp(n, 0, len);
        return SStringT(m_s.substr(static_cast<size_t>(len - n)));
    }
    SStringT Mid(int first) const { return Mid(first, GetLength()); }
    SStringT Mid(int first, int count) const {
        const int len = GetLength();
        first = std::clamp(first, 0, len);
        // Left and the one-argument Mid rely on this clamp. For "hello", Mid(3, 10) cuts count to
        // 2 and gives "lo"; Mid(9, 1) moves first to 5, leaving count 0 and an empty string.
        count = std::clamp(count, 0, len - first);
        return SStringT(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
    }

    // -1 when not found, as the kit's strings answer.
    int Find(T ch, int start = 0) const { return ToIndex(m_s.find(ch, static_cast<size_t>(std::max(start, 0)))); }
    int Find(const T* sub, int start = 0) const {
        // A negative start searches from the beginning; one past the end finds nothing and gives
        // -1.
        return sub ? ToIndex(m_s.find(sub, static_cast<size_t>(std::max(start, 0)))) : -1;
    }
    int ReverseFind(T ch) const { return ToIndex(m_s.rfind(ch)); }

    SStringT& MakeLower() {
        for (auto& c : m_s) c = static_cast<T>(std::towlower(static_cast<wint_t>(c)));
        return *this;
    }
    SStringT& MakeUpper() {
        for (auto& c : m_s) c = static_cast<T>(std::towupper(static_cast<wint_t>(c)));
        return *this;
    }
    int Replace(const T* from, const T* to) {
        // An empty pattern matches at every position, so the loop below would not end.
        if (!from || !*from) return 0;
        // Copies, because either pointer may point into this string's buffer, which replace can
        // move or overwrite.
        const StdString f(from), t(to ? to : StdString());
        int count = 0;
        // The search resumes after the inserted text, so a replacement that contains the pattern
        // is not replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
        for (size_t pos = m_s.find(f); pos != StdString::npos; pos = m_s.find(f, pos + t.size())) {
            m_s.replace(pos, f.size(), t);
            ++count;
        }
        return count;
    }
    int Replace(T from, T to) {
        int count = 0;
        for (auto& c : m_s) {
            if (c == from) {
                c = to;
                ++count;
            }
        }
        return count;
    }
    int Insert(int index, const T* text) {
        // A negative index inserts at the front and one past the end appends.
        index = std::clamp(index, 0, GetLength());
        if (text) m_s.insert(static_cast<size_t>(index), text);
        return GetLength();
    }
    int Delete(int index, int count = 1) {
        // erase stops at the end of the string, so count may be too large; a bad index or count
        // leaves the text as it is.
        if (index >= 0 && index < GetLength() && count > 0) m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
        return GetLength();
    }
    SStringT& TrimRight(T ch) { while (!m_s.empty() && m_s.back() == ch) m_s.pop_back(); return *this; }
    // When the whole string is ch, the search gives npos, which min turns into the full length,
    // and everything is erased.
    SStringT& TrimLeft(T ch) { m_s.erase(0, std::min(m_s.find_first_not_of(ch), m_s.size())); return *this; }
    SStringT& Trim(T ch) { return TrimRight(ch).TrimLeft(ch); }

    // Windows-style printf formatting; on a bad format the string becomes empty and false returns.
    template <class... A>
    bool Format(const T* format, const A&... args) {
        // The result is complete before Assign overwrites this string, so the string may be one of
        // its own arguments.
        const auto r = win32::TryFormatArgs(Widen(format), {win32::FormatArg(args)...}, Flavor());
        Assign(r.value_or(std::wstring()));
        return r.has_value();
    }
    template <class... A>
    bool AppendFormat(const T* format, const A&... args) {
        // Formatting into a separate string keeps the existing text when the format is bad: the
        // tail is then empty and adds nothing.
        SStringT tail;
        const bool ok = tail.Format(format, args...);
        *this += tail;
        return ok;
    }

private:
    static int ToIndex(size_t pos) { return pos == StdString::npos ? -1 : static_cast<int>(pos); }
    static win32::FormatFlavor Flavor() {
        // Once widened, the format no longer shows which character type it came from, so the
        // flavor tells the formatter.
        return std::is_same_v<T, char> ? win32::FormatFlavor::Narrow : win32::FormatFlavor::Wide;
    }
    static std::wstring Widen(const T* s) {
        if (!s) return std::wstring();
        if constexpr (std::is_same_v<T, char>) {
            return win32::DecodeUtf8(s);
        } else {
            return s;
        }
    }
    void Assign(const std::wstring& w) {
        if constexpr (std::is_same_v<T, char>) {
            m_s = win32::EncodeUtf8(w);
        } else {
            m_s = w;
        }
    }

    StdString m_s;
};

using SStringW = SStringT<wchar_t>;
using SStringA = SStringT<char>;

}  // namespace SOUI

using SOUI::SStringA;
using SOUI::SStringW;
