/*
 * Checks the JSON that usage events carry and the conditions under which they are sent. The
 * fixture tests install a fake configuration and a fake statistics interface, call the sending
 * functions, and drain the statistics queue before they look at what the fake received, because
 * events travel through that queue. The interfaces, the login reader and the queue are shared by
 * the whole process, so the fixture puts them back after each test. The last test uses the offline
 * account library instead and reads the log left after its shut-down.
 */
#include "UsageStatistics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AccountManager.h"
#include "CBase64Ex.h"
#include "CStatisticsQueue.h"
#include "FakeStatistics.h"
#include "OfflineServices.h"
#include "ProductIdentity.h"
#include "TempDir.h"
#include "TextConvert.h"

using services_testing::FakeAccountStatistics;
using services_testing::FakeServerConfig;
using services_testing::SentEvent;

namespace {

// Login readers for the case tables: a logged-in user gives user_type "1", while a logged-out one,
// or no reader at all, gives "0".
bool LoggedIn() { return true; }
bool LoggedOut() { return false; }

class UsageStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { SetStatisticsInterfacesForTesting(&m_config, &m_statistics); }
    void TearDown() override {
        // Drained while the fakes are still installed and alive. An event left in the queue could
        // otherwise be delivered after the fixture's members are gone, or turn up in the next
        // test.
        CStatisticsQueue::Instance().Drain();
        ResetStatisticsInterfacesForTesting();
        SetUsageLoginReader(nullptr);
    }
    std::vector<SentEvent> Sent() {
        // Sending only queues an event, so reading the fake without draining first could miss
        // some.
        CStatisticsQueue::Instance().Drain();
        return m_statistics.Sent();
    }
    // What `send` hands the library, on a statistics stand-in of its own.
    std::vector<SentEvent> SentBy(const std::function<void()>& send) {
        FakeAccountStatistics statistics;
        SetStatisticsInterfacesForTesting(&m_config, &statistics);
        send();
        // The queue must be empty before the fixture's own fake is put back and the local one goes
        // out of scope. This also keeps events of one case from being counted in the next.
        CStatisticsQueue::Instance().Drain();
        SetStatisticsInterfacesForTesting(&m_config, &m_statistics);
        return statistics.Sent();
    }

    FakeServerConfig m_config;
    FakeAccountStatistics m_statistics;
};

TEST_F(UsageStatisticsTest, AFinishedFileSendsOneUsageEventWithTheExactPayload) {
    const struct {
        const char* name;
        FinishedFileUsage file;
        UsageLoginReader login;
        const wchar_t* extData;
    } kCases[] = {
        {"pdf success", {L"PDF_compression", L"pdf", L"pdf", true, 0, L""}, nullptr,
         L"{\"cause\":\"\",\"export_format\":\"pdf\",\"function_module\":\"PDF_compression\","
         L"\"material_phonology\":\"pdf\",\"result\":\"1\",\"user_type\":\"0\"}"},
        // A succeeded file carries no cause even when the item still holds an old error.
        {"success ignores error", {L"PDF_image", L"pdf", L"pdf", true, 5, L"old"}, LoggedOut,
         L"{\"cause\":\"\",\"export_format\":\"pdf\",\"function_module\":\"PDF_image\","
         L"\"material_phonology\":\"pdf\",\"result\":\"1\",\"user_type\":\"0\"}"},
        {"failure, logged in", {L"Video_compression", L"mp4", L"avi", false, -3, L"输出路径错误"}, LoggedIn,
         L"{\"cause\":\"-3 输出路径错误\",\"export_format\":\"mp4\",\"function_module\":\"Video_compression\","
         L"\"material_phonology\":\"avi\",\"result\":\"0\",\"user_type\":\"1\"}"},
        // A cancelled file: code 0 and no text give the digit and a blank.
        {"cancel", {L"image_PDF", L"pdf", L"pdf", false, 0, L""}, nullptr,
         L"{\"cause\":\"0 \",\"export_format\":\"pdf\",\"function_module\":\"image_PDF\","
         L"\"material_phonology\":\"pdf\",\"result\":\"0\",\"user_type\":\"0\"}"},
        // Texts from the engines go in as they are; the writer escapes them.
        {"hostile text", {L"Image_compression", L"keepfmt", L"", false, 2, L"bad \"%s\" a\\b"}, nullptr,
         L"{\"cause\":\"2 bad \\\"%s\\\" a\\\\b\",\"export_format\":\"keepfmt\",\"function_module\":"
         L"\"Image_compression\",\"material_phonology\":\"\",\"result\":\"0\",\"user_type\":\"0\"}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Set for each case, also to null, so that the reader of the previous case does not carry
        // over.
        SetUsageLoginReader(c.login);
        // The details are nested as a JSON object, not as a quoted string, and the keys stand in
        // alphabetical order on both levels. The comparison is on the whole text, so a change in
        // key order or spacing fails here.
        const std::wstring want = std::wstring(L"{\"button\":\"<开始转换>按钮\",\"ext_data\":") + c.extData +
                                  L",\"type\":\"click\",\"window\":\"MainWnd\"}";
        // Comparing whole vectors also proves that exactly one event was sent, under the code "1".
        EXPECT_EQ(SentBy([&] { SendFinishedFileUsage(c.file); }), (std::vector<SentEvent>{{L"1", want}}));
    }
}

// Only the presence of the key counts, not its value: a caller's empty user_type is kept even for
// a logged-in user. Keys differ by case, so "User_type" does not stop the real one from being
// added, and both appear, with the capital sorted first.
TEST_F(UsageStatisticsTest, UserTypeIsAddedUnlessTheCallerGaveItUnderExactlyThatKey) {
    const struct {
        const char* name;
        std::map<std::wstring, std::wstring> parameters;
        UsageLoginReader login;
        const wchar_t* extData;
    } kCases[] = {
        {"empty map", {}, nullptr, L"{\"user_type\":\"0\"}"},
        {"empty map, logged in", {}, LoggedIn, L"{\"user_type\":\"1\"}"},
        {"caller's value kept", {{L"user_type", L"7"}}, LoggedIn, L"{\"user_type\":\"7\"}"},
        {"caller's empty value kept", {{L"user_type", L""}}, LoggedIn, L"{\"user_type\":\"\"}"},
        {"other case is another key", {{L"User_type", L"x"}}, LoggedOut,
         L"{\"User_type\":\"x\",\"user_type\":\"0\"}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUsageLoginReader(c.login);
        const std::wstring want = std::wstring(L"{\"button\":\"b\",\"ext_data\":") + c.extData +
                                  L",\"type\":\"t\",\"window\":\"w\"}";
        EXPECT_EQ(SentBy([&] { SendUsageEvent(L"w", L"b", L"t", c.parameters); }),
                  (std::vector<SentEvent>{{L"1", want}}));
    }
}

TEST_F(UsageStatisticsTest, AFailedPageIsReportedOnlyWhileTheSwitchIsExactlyOne) {
    const struct {
        const wchar_t* value;
        size_t events;
    } kCases[] = {{L"0", 0}, {L"", 0}, {L"1 ", 0}, {L" 1", 0}, {L"01", 0}, {L"1", 1}};
    // The switch is compared as text, not as a number: "01" and "1 " would both read as one but
    // send nothing.
    for (const auto& c : kCases) {
        SCOPED_TRACE(ToUtf8(c.value));
        m_config.statisticsSwitch = c.value;
        EXPECT_EQ(SentBy([] { ReportWebPageLoadFail(L"https://example.test/login"); }).size(), c.events);
    }
    SetStatisticsInterfacesForTesting(nullptr, &m_statistics);  // no configuration: no switch
    ReportWebPageLoadFail(L"https://example.test/login");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(UsageStatisticsTest, AFailedPageSendsAProcessEventWhoseUrlDecodesToTheAddressBytes) {
    // Non-ASCII characters, a blank, an ampersand and quotes are all things that URL or JSON
    // escaping could alter. The url field has to bring them back byte for byte.
    const std::wstring address = L"https://example.test/页面?q=a b&x=\"1\"";
    ReportWebPageLoadFail(address);
    const std::vector<SentEvent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // A process event goes out under "3", where the click events above use "1".
    EXPECT_EQ(sent[0].code, L"3");
    const std::string utf8 = ToUtf8(address);
    // The Base64 is taken over the UTF-8 bytes, not over the wide characters, so the quotes in the
    // address never reach the JSON writer.
    const std::wstring url = CBase64Ex::EncodeW(utf8.data(), utf8.size());
    EXPECT_EQ(sent[0].json, L"{\"button\":\"\",\"ext_data\":{\"describe\":\"load_web_page_fail\",\"url\":\"" + url +
                                L"\"},\"type\":\"process\",\"window\":\"\"}");
    std::string decoded;
    // Decoding the expected text checks the other direction too, so the test does not rest on the
    // encoder alone.
    ASSERT_TRUE(CBase64Ex::Decode(ToUtf8(url), decoded));
    EXPECT_EQ(decoded, utf8);
}

TEST_F(UsageStatisticsTest, WithoutAStatisticsInterfaceNothingIsQueued) {
    SetStatisticsInterfacesForTesting(&m_config, nullptr);
    SendUsageEvent(L"w", L"b", L"click", {});
    ReportWebPageLoadFail(L"https://example.test/");
    // Pending is read without a drain: the events must be dropped before they are queued, not on
    // delivery. The default configuration lets page reports through, as the previous test shows,
    // so here it is the absent interface that stops them.
    EXPECT_EQ(CStatisticsQueue::Instance().Pending(), 0u);
}

TEST(UsageStatisticsLibraryTest, EventsReachTheAccountLibraryBeforeItShutsDown) {
    // The folder is set and the manager reset before the first use of the account service, so that
    // it is loaded from the build's own program folder.
    CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
    AccountManager::ResetForTesting();
    testing_support::ScopedDataHome home;
    const std::filesystem::path trace = home.dir().path() / "trace.txt";
    testing_support::WriteServicesIniWithTrace(home, trace, L"");
    InitAccountServiceOnce(ProductIdentity::Load());
    AccountManager* account = AccountManager::Instance();
    // An assertion rather than an expectation, because the next line dereferences the pointer.
    ASSERT_NE(account->GetStatistics(), nullptr);
    account->GetStatistics()->Start();

    SendFinishedFileUsage({L"PDF_compression", L"pdf", L"pdf", false, -1003, L"文件已加密"});
    ReportWebPageLoadFail(L"https://example.test/a");
    account->Shutdown();  // no drain by the test: the shut-down waits for the queue
    AccountManager::ResetForTesting();
    CPluginLibrary::SetFolderForTesting("");

    const std::string log = testing_support::TempDir::ReadFile(testing_support::ServicesDataFolder(home) / "statistics.log");
    // Each event is one line: its code, a tab and the JSON. The click comes before the page
    // report, so the queue keeps the order of sending, and the url is the Base64 of the address
    // reported above.
    EXPECT_EQ(log,
              "1\t{\"button\":\"<开始转换>按钮\",\"ext_data\":{\"cause\":\"-1003 文件已加密\",\"export_format\":\"pdf\","
              "\"function_module\":\"PDF_compression\",\"material_phonology\":\"pdf\",\"result\":\"0\","
              "\"user_type\":\"0\"},\"type\":\"click\",\"window\":\"MainWnd\"}\n"
              "3\t{\"button\":\"\",\"ext_data\":{\"describe\":\"load_web_page_fail\",\"url\":\"aHR0cHM6Ly9leGFtcGxlLnRlc3QvYQ==\"},"
              "\"type\":\"process\",\"window\":\"\"}\n");
}

}  // namespace
