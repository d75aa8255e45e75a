#include "CCmdLineParse.h"

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

std::wstring CmdLineOf(const CCmdLineParse& parser) {
    std::wstring line = L"junk";  // replaced, never appended to
    parser.GetCmdLine(line);
    return line;
}

// Parses and reads every switch back through GetValue as well as from the written line.
void ExpectParsed(const std::wstring& text, const std::wstring& wantLine,
                  const std::map<std::wstring, std::wstring>& wantValues) {
    CCmdLineParse parser;
    ASSERT_TRUE(parser.Parse(text));
    EXPECT_EQ(CmdLineOf(parser), wantLine);
    for (const auto& [name, want] : wantValues) {
        std::wstring value = L"junk";
        EXPECT_TRUE(parser.GetValue(name, value)) << name.c_str();
        EXPECT_EQ(value, want) << name.c_str();
    }
}

// Runs `body` under the "C" locale and under a UTF-8 one: switches lower-case the same in both.
template <class Body>
void InBothLocales(Body body) {
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        if (!std::setlocale(LC_CTYPE, locale)) continue;
        body();
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace

TEST(CCmdLineParseTest, ParsesSwitchesIntoLowerCasedNames) {
    const struct {
        const wchar_t* text;
        const wchar_t* line;  // GetCmdLine afterwards: sorted, values quoted
        std::map<std::wstring, std::wstring> values;
    } kCases[] = {
        {L"/A=1 /b=\"x y\" /c=", L"/a=\"1\" /b=\"x y\" /c=\"\"", {{L"/a", L"1"}, {L"/B", L"x y"}, {L"/c", L""}}},
        // Blanks before the '=' belong to the pattern; after it they end an empty value.
        {L"/k =v", L"/k=\"v\"", {{L"/k", L"v"}}},
        {L"/k= v", L"/k=\"\"", {{L"/k", L""}}},
        // Every leading and trailing quote goes; quotes inside stay.
        {L"/q=\"\"abc\"\"", L"/q=\"abc\"", {{L"/q", L"abc"}}},
        {L"/q=a\"b", L"/q=\"a\"b\"", {{L"/q", L"a\"b"}}},
        // A quoted value ends at its first closing quote.
        {L"/q=\"a\"b\"", L"/q=\"a\"", {{L"/q", L"a"}}},
        {L"/q=\"\"\"", L"/q=\"\"", {{L"/q", L""}}},
        // The name takes as much as it can, also before a quoted value.
        {L"/u=a=b", L"/u=a=\"b\"", {{L"/u=a", L"b"}}},
        {L"/u=a=\"b c\"", L"/u=a=\"b c\"", {{L"/u=a", L"b c"}}},
        // A later switch replaces an earlier one of the same lower-cased name.
        {L"prog.exe /X=1 /x=2", L"/x=\"2\"", {{L"/X", L"2"}}},
        {L"/路径=\"D:/报告 1\"", L"/路径=\"D:/报告 1\"", {{L"/路径", L"D:/报告 1"}}},
    };
    InBothLocales([&] {
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.text);
            ExpectParsed(c.text, c.line, c.values);
        }
    });
}

TEST(CCmdLineParseTest, TextWithoutSwitchesFailsWithTheText) {
    for (const wchar_t* text : {L"no switches here", L"/novalue", L""}) {
        SCOPED_TRACE(text);
        CCmdLineParse parser;
        parser.SetValue(L"/old", L"1");
        EXPECT_FALSE(parser.Parse(text));
        EXPECT_EQ(std::wstring(parser.GetErrorText()), std::wstring(L"Err:无法解析命令行参数\r\n") + text);
        // The earlier switches are gone.
        EXPECT_EQ(CmdLineOf(parser), L"");
    }
}

TEST(CCmdLineParseTest, SetValueKeepsTheSwitchAsGiven) {
    CCmdLineParse parser;
    parser.SetValue(L"/X", L"1");
    std::wstring value = L"untouched";
    EXPECT_FALSE(parser.GetValue(L"/X", value));  // looked up as /x
    EXPECT_EQ(value, L"untouched");
    EXPECT_EQ(CmdLineOf(parser), L"/X=\"1\"");
}

TEST(CCmdLineParseTest, WritesTheUpdaterLineInSwitchOrder) {
    CCmdLineParse parser;
    const Pairs kSwitches = {{L"/urlbasemain", L"http://127.0.0.1:8080/"},
                             {L"/verinfo", L"\"1.2.3\""},
                             {L"/appfile", L"/opt/p r/app"},
                             {L"/ppid", L"4242"},
                             {L"/oversea", L"0"}};
    for (const auto& [name, value] : kSwitches) parser.SetValue(name, value);
    const std::wstring line = CmdLineOf(parser);
    EXPECT_EQ(line,
              L"/appfile=\"/opt/p r/app\" /oversea=\"0\" /ppid=\"4242\" /urlbasemain=\"http://127.0.0.1:8080/\" "
              L"/verinfo=\"1.2.3\"");
    // The written line reads back to the same values.
    CCmdLineParse reader;
    ASSERT_TRUE(reader.Parse(line));
    for (const auto& [name, value] : kSwitches) {
        std::wstring got;
        EXPECT_TRUE(reader.GetValue(name, got));
        EXPECT_EQ(got, value.front() == L'"' ? value.substr(1, value.size() - 2) : value);
    }
}

TEST(CCmdLineParseTest, EmptyMapWritesAnEmptyLine) {
    CCmdLineParse parser;
    EXPECT_EQ(CmdLineOf(parser), L"");
}

TEST(CCmdLineParseTest, SwitchesAreOrderedByUtf16Units) {
    CCmdLineParse parser;
    // U+FF21 is one unit above any surrogate; U+1F600 is a surrogate pair starting at D83D.
    parser.SetValue(L"/\xFF21", L"1");
    parser.SetValue(std::wstring(L"/") + static_cast<wchar_t>(0x1F600), L"2");
    parser.SetValue(L"/z", L"3");
    EXPECT_EQ(CmdLineOf(parser), std::wstring(L"/z=\"3\" /") + static_cast<wchar_t>(0x1F600) + L"=\"2\" /\xFF21=\"1\"");
}
