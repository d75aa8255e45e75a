// The promotion, crash-dump and advertisement plug-ins: their exports and offline answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OfflinePlugin.h"
#include "adv.h"
#include "catchhelper.h"
#include "tovu.h"

using vendor_testing::OfflinePlugin;
using testing_support::WriteServicesIni;

namespace {

// One loaded plug-in answers twice: first with no settings file in the temporary data folder, then
// with one. Each round ends in its own release(), and the session is fetched again in the second
// round instead of reusing the pointer from before the release.
TEST(OfflinePluginsTest, PromotionSessionAnswersFromTheSettings) {
    testing_support::ScopedDataHome home;
    OfflinePlugin tovu(PELLORA_TOVU_SO);
    ASSERT_TRUE(tovu.IsOpen());
    auto get = tovu.Function<TovuGetExportFn>(kTovuGetExportName);
    auto release = tovu.Function<TovuFreeExportFn>(kTovuFreeExportName);
    ASSERT_NE(get, nullptr);
    ASSERT_NE(release, nullptr);

    ITovuSession* session = get()->GetSession();
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->IsLoggedIn());
    EXPECT_EQ(session->GetSessionText(0, 0), L"");
    EXPECT_EQ(session->GetLastError(), 0);
    EXPECT_FALSE(get()->GetRating()->ShouldInvite(L"", false));
    release();

    // The file is written between the release and the next get(), so the new answers show that
    // settings are picked up without reopening the library.
    WriteServicesIni(home, L"[SESSION]\r\nLoggedIn=1\r\nSessionText=abc\r\nLastError=-7\r\n[RATING]\r\nInvite=1\r\n");
    session = get()->GetSession();
    EXPECT_TRUE(session->IsLoggedIn());
    EXPECT_EQ(session->GetSessionText(0, 0), L"abc");
    EXPECT_EQ(session->GetLastError(), -7);
    EXPECT_TRUE(get()->GetRating()->ShouldInvite(L"u", true));
    // Logout has to win over the file, which still says LoggedIn=1.
    session->Logout();
    EXPECT_FALSE(session->IsLoggedIn());
    release();
}

// Keeps nothing despite its name: the test needs only a valid object whose address can be
// registered.
class RecordingObserver : public CDumpCatchObserverBase {
public:
    int UploadReport(const CrashExceptionRecord*, const char*) override { return 1; }
    void SetReportFields(const char*, const char*, const char*) override {}
};

TEST(OfflinePluginsTest, CrashDumpManagerRegistersTheObserver) {
    OfflinePlugin catchhelper(PELLORA_CATCHHELPER_SO);
    ASSERT_TRUE(catchhelper.IsOpen());
    auto get = catchhelper.Function<GetDumpCatchMgrExportFn>(kGetDumpCatchMgrExportName);
    ASSERT_NE(get, nullptr);
    IBLLDumpCatchMgr* manager = get()->GetManager();
    ASSERT_NE(manager, nullptr);
    // Registered for the rest of the process, as start-up does.
    static RecordingObserver observer;
    // A real observer is accepted and null is refused. The test never unregisters the observer, so
    // one on the stack could leave the manager with a dangling pointer.
    EXPECT_TRUE(manager->RegisterObserver(&observer));
    EXPECT_FALSE(manager->RegisterObserver(nullptr));
}

// Both export pairs go through the same calls, and each manager goes back through the release
// function of the pair that made it. The trace names the getter, so a failure tells which pair
// broke.
TEST(OfflinePluginsTest, AdvertisementLibraryHasItsFourExports) {
    OfflinePlugin adv(PELLORA_ADV_SO);
    ASSERT_TRUE(adv.IsOpen());
    const struct {
        const char* get;
        const char* release;
    } kPairs[] = {{kGetAdvertiseMgrName, kReleaseAdvertiseMgrName}, {kGetAdvertiseMgrName2, kReleaseAdvertiseMgrName2}};
    for (const auto& p : kPairs) {
        SCOPED_TRACE(p.get);
        auto get = adv.Function<GetAdvertiseMgrFn>(p.get);
        auto release = adv.Function<ReleaseAdvertiseMgrFn>(p.release);
        ASSERT_NE(get, nullptr);
        ASSERT_NE(release, nullptr);
        IBLLAdvertiseMgr* manager = get();
        ASSERT_NE(manager, nullptr);
        manager->RegisterUI(nullptr);
        manager->OnClick(L"a", L"b", L"c");  // no UI object: nobody to answer
        manager->SetUserId(L"u");
        release(manager);
    }
}

// Records the status texts the advertisement manager reports.
class RecordingAdUI : public IBLLAdvertiseMgrInterface {
public:
    void OnAdStatus(const wchar_t* text) override { statuses.emplace_back(text); }
    std::vector<std::wstring> statuses;
};

TEST(OfflinePluginsTest, AdvertisementClickIsAnsweredWithItsFirstArgumentWhileAUIObjectIsRegistered) {
    OfflinePlugin adv(PELLORA_ADV_SO);
    ASSERT_TRUE(adv.IsOpen());
    IBLLAdvertiseMgr* manager = adv.Function<GetAdvertiseMgrFn>(kGetAdvertiseMgrName)();
    ASSERT_NE(manager, nullptr);
    // Declared after the plug-in, so it is destroyed before the library closes;
    // RegisterUI(nullptr) below detaches it while it is still alive.
    RecordingAdUI ui;
    manager->RegisterUI(&ui);
    // Quotes, a newline and a closing tag must arrive unchanged, with no escaping on the way to
    // OnAdStatus.
    manager->OnClick(L"it's \"x\"\n</script>", L"b", L"c");
    manager->OnClick(L"", L"b", L"c");  // an empty first argument is no click to answer
    manager->OnClick(nullptr, nullptr, nullptr);
    manager->RegisterUI(nullptr);
    manager->OnClick(L"late", L"b", L"c");
    // Of four clicks one is answered: the empty one, the null one and the one after the UI object
    // was removed leave no status.
    EXPECT_EQ(ui.statuses, std::vector<std::wstring>({L"it's \"x\"\n</script>"}));
    adv.Function<ReleaseAdvertiseMgrFn>(kReleaseAdvertiseMgrName)(manager);
}

}  // namespace
