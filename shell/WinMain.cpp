#include "WinMain.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AccountManager.h"
#include "CBLLDumpCatchUpload.h"
#include "CrashDumpRegistration.h"
#include "CModuleRegistry.h"
#include "CSingleExe.h"
#include "CWkeLoader.h"
#include "DebugOutput.h"
#include "EndSignals.h"
#include "GlobalSetting.h"
#include "GlobalUiResources.h"
#include "HandOffClient.h"
#include "OpenProductWebSite.h"
#include "ProcessScratch.h"
#include "ProcessStartup.h"
#include "ProductIdentity.h"
#include "ProgramFolders.h"
#include "RuntimeDir.h"
#include "SApplication.h"
#include "SComLoader.h"
#include "SDisplaySetup.h"
#include "SDlgMain.h"
#include "SDlgTipChina.h"
#include "SDlgToastOwn.h"
#include "SKitFoundationUi.h"
#include "SNativeChildLayer.h"
#include "SplashPipe.h"
#include "StatisticsContext.h"
#include "SResProviderPE.h"
#include "SWkeWebkit.h"
#include "ScreenScalePercent.h"
#include "ShellFolders.h"
#include "SystemInfo.h"
#include "UsageStatistics.h"
#include "Utf.h"
#include "WidgetRegistration.h"

using namespace SOUI;

namespace {

constexpr const wchar_t* kHostClassName = L"MainClsPlPDFCompress";
constexpr int kMaxStdio = 8192;

StartupHooks& Hooks() {
    static StartupHooks hooks;
    return hooks;
}

void Trace(const wchar_t* step) {
    if (Hooks().trace) Hooks().trace(step);
}

// Eight slots as elsewhere: 0 the image decoder, 1 the render factory, 2 the translator.
struct ComponentRecord {
    SComLoader slots[8];
    SStringW decoderName = L"imgdecoder-gdip";
    SStringW prefix;  // empty: bare file names from the working directory
};

template <class T>
void ReleaseRef(T*& obj) {
    if (obj != nullptr) obj->Release();
    obj = nullptr;
}

template <class T>
T* CreateComponent(SComLoader& slot, const SStringW& fileName) {
    IObjRef* obj = nullptr;
    if (!slot.CreateInstance(fileName, &obj)) return nullptr;
    T* typed = dynamic_cast<T*>(obj);
    if (typed == nullptr) obj->Release();
    return typed;
}

// The origins of the service addresses: the only pages that may call the bound functions.
std::vector<std::wstring> ServiceOrigins(const ProductIdentity& identity) {
    std::vector<std::wstring> origins;
    for (const std::wstring* base : {&identity.appServiceBase, &identity.accountServiceBase, &identity.webSiteBase,
                                     &identity.adServiceBase, &identity.feedbackServiceBase}) {
        if (!base->empty()) origins.push_back(*base);
    }
    return origins;
}

// The folder of the running program, so the components and plug-ins are found beside it.
void EnterProgramFolder() {
    wchar_t path[260] = {};
    if (GetModuleFileNameW(nullptr, path, 260) == 0) return;
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::path(std::wstring(path)).parent_path(), ec);
}

// The web engine plug-in beside the program; without it the web views are not created.
void StartWebEngine(CWkeLoader& loader, const std::vector<std::wstring>& allowedOrigins) {
    if (!loader.Load(CWkeLoader::DefaultPath())) {
        OutputDebugStringW((L"Error:web engine not loaded\r\n" + win32::DecodeUtf8(loader.ErrorText())).c_str());
        return;
    }
    const wkeFunctionTable& wke = loader.Table();
    SWkeWebkit::SetEngine(&wke);
    wke.wkeSetHostContainerResolver([](HWND hwnd) -> void* { return GetNativeChildContainer(hwnd); });
    // Pages reach the bound native functions only from the service addresses; none by default.
    std::vector<const wchar_t*> origins;
    for (const std::wstring& origin : allowedOrigins) origins.push_back(origin.c_str());
    wke.wkeSetAllowedOrigins(origins.data(), static_cast<int>(origins.size()));
    wkeSettings settings{};
    if (!wke.wkeInitializeEx(&settings)) {
        OutputDebugStringW(L"Error:wkeInitializeEx failed");
        SWkeWebkit::SetEngine(nullptr);
        return;
    }
    wke.wkeEnableHighDPISupport();
}

void StopWebEngine(CWkeLoader& loader) {
    if (!loader.IsLoaded()) return;
    SWkeWebkit::SetEngine(nullptr);
    loader.Table().wkeShutdown();
}

// The data folder's path when something other than a folder stands there or on the way to it;
// empty when it is a folder or simply missing.
std::wstring UnusableDataFolder() {
    std::wstring dataRoot = GetProgramDataDir();
    if (dataRoot.empty()) return std::wstring();
    if (dataRoot.back() != L'/') dataRoot += L'/';
    const std::wstring folder = dataRoot + kDataFolderName;
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(std::filesystem::path(folder), ec);
    if (ec.value() == ENOTDIR) return folder;
    if (ec || st.type() == std::filesystem::file_type::not_found) return std::wstring();
    return st.type() == std::filesystem::file_type::directory ? std::wstring() : folder;
}

// OK opens the product web site (an http or https address from the server or the build
// settings; none set: nothing opens). A data folder that cannot be used is named instead:
// reinstalling would not mend it. An end signal ends the box as its cancel does.
void ShowInstallCheckBox() {
    SApplication& app = SApplication::getSingleton();
    if (const std::wstring unusable = UnusableDataFolder(); !unusable.empty()) {
        SDlgTipChina tip(kProductTitle, SStringW((L"数据文件夹无法使用：" + unusable).c_str()), L"", L"",
                         app.tr(L"确定", L"text"), L"");
        const ScopedEndSignalAction endsBox([&tip] { tip.EndDialog(IDCANCEL); });
        if (!EndSignalReceived()) (void)tip.DoModal(nullptr);
        return;
    }
    SDlgTipChina tip(kProductTitle, app.tr(L"检测到程序不完整，请重新下载安装！", L"text"), L"", L"",
                     app.tr(L"前往官网", L"text"), app.tr(L"取消", L"text"));
    const ScopedEndSignalAction endsBox([&tip] { tip.EndDialog(IDCANCEL); });
    if (EndSignalReceived() || tip.DoModal(nullptr) != 1 || EndSignalReceived()) return;
    (void)OpenProductWebSite(GetDesktopWindow());
}

// Without its lock a second start would open a second window on the same data: the program
// refuses instead, naming the folder that could not hold the lock, on stderr and in a box.
void RefuseWithoutInstanceLock(const CSingleExe& guard) {
    const std::string lock = guard.LockPath();
    const std::wstring where =
        lock.empty() ? win32::DecodeUtf8(win32::FallbackRuntimeName(win32::kSharedTempFolder)) + L"（及其备用名称）"
                     : win32::DecodeUtf8(lock);
    std::fprintf(stderr,
                 "PelloraRODiver: the single-instance lock cannot be taken in %s: the runtime folder belongs to "
                 "another user or cannot be made private; set XDG_RUNTIME_DIR to a private folder.\n",
                 lock.empty() ? "the temporary folder" : lock.c_str());
    SApplication& app = SApplication::getSingleton();
    SDlgTipChina tip(kProductTitle, app.tr(L"无法建立单实例锁，程序不能启动：运行文件夹被其他用户占用或无法设为私有。", L"text"),
                     SStringW(where.c_str()), L"", app.tr(L"确定", L"text"), L"");
    const ScopedEndSignalAction endsBox([&tip] { tip.EndDialog(IDCANCEL); });
    if (!EndSignalReceived()) (void)tip.DoModal(nullptr);
}

// SIGTERM, SIGHUP and SIGINT (a `kill`, the session's end, Ctrl+C) close the program as a
// confirmed close does: work stopped, hidden outputs removed, settings saved, socket, lock and
// scratch folder gone. The handler only wakes the UI thread; the close runs there, in whichever
// loop turns, as a served send would. A signal that came before the loop closes the window at
// the loop's first turn.
class CloseOnSignals {
public:
    explicit CloseOnSignals(HWND main)
        : m_action([main] {
              // Past the loop, or once the close has begun, a signal changes nothing.
              if (!::IsWindow(main)) return;
              SDlgMain* dialog = SDlgMain::GetInstance();
              if (dialog != nullptr && dialog->GetHwnd() == main) dialog->CloseWithoutAsking();
          }) {}

private:
    ScopedEndSignalAction m_action;
};

// A start that an end signal stopped before its main window: the splash is told to go, and the
// process ends with 0 as a close does.
int EndStartOnSignal() {
    SplashPipe::Instance().End();
    return 0;
}

// The first instance: install check, toast window, main window and the message loop.
int RunFirstInstance(const std::vector<std::wstring>& arguments) {
    Trace(L"splash.launch");
    SplashPipe::Instance().Launch();
    if (EndSignalReceived()) return EndStartOnSignal();
    Trace(L"install.check");
    if (!CheckInstallation()) {
        ShowInstallCheckBox();
        if (EndSignalReceived()) return EndStartOnSignal();
        return 0;
    }
    if (EndSignalReceived()) return EndStartOnSignal();
    EnsureDataFolders();
    Trace(L"toast.create");
    SDlgToastOwn& toast = SDlgToastOwn::Instance();
    toast.Create(nullptr);
    toast.SendMessage(WM_INITDIALOG, 0, 0);
    toast.ShowWindow(SW_HIDE);
    Trace(L"main.create");
    SDlgMain* main = SDlgMain::Instance(arguments);
    int code = 1;
    if (!::IsWindow(main->GetHwnd())) {
        // Without its window the loop would never end.
        std::fputs("PelloraRODiver: the main window could not be created.\n", stderr);
        toast.DestroyWindow();
        SDlgMain::DeleteInstance();
        return code;
    }
    if (Hooks().onMainLoop) Hooks().onMainLoop();
    Trace(L"loop.run");
    {
        const CloseOnSignals closeOnSignals(main->GetHwnd());
        code = SApplication::getSingleton().Run(main->GetHwnd());
    }
    Trace(L"loop.end");
    toast.DestroyWindow();
    SDlgMain::DeleteInstance();
    return code;
}

// A later instance: the running one takes the arguments, or only comes to the front. 0 once it
// has them; otherwise the caller hears why on stderr and the list file stays the caller's.
int HandOffToRunningInstance(const std::vector<std::wstring>& arguments, int waitMs) {
    const std::string socket = HandOffSocketPath();
    // The running one may still be starting: its socket comes with its main window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    const std::string listFolder = HandOffListFolder();
    for (;;) {
        std::string keptAs;
        const HandOffResult result = HandOffLaunch(arguments, socket, listFolder, &keptAs);
        if (result == HandOffResult::Taken) return 0;
        const bool retry = keptAs.empty() && (result == HandOffResult::NoListener || result == HandOffResult::NoAnswer);
        if (!retry || EndSignalReceived() || std::chrono::steady_clock::now() >= deadline) {
            std::fputs(HandOffFailureText(result, keptAs).c_str(), stderr);
            return kExitNotHandedOver;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

bool CheckInstallation() {
    std::wstring dataRoot = GetProgramDataDir();
    if (dataRoot.empty()) return false;
    if (dataRoot.back() != L'/') dataRoot += L'/';
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(std::filesystem::path(dataRoot + kDataFolderName), ec);
    const std::wstring ini = GetConfigIniStdPath();
    return folder && !ini.empty() && std::filesystem::exists(std::filesystem::path(ini), ec);
}

void SetStartupHooksForTesting(StartupHooks hooks) { Hooks() = std::move(hooks); }

int wWinMain(HINSTANCE instance, HINSTANCE /*prevInstance*/, LPWSTR /*cmdLine*/, int /*showCmd*/) {
    Trace(L"stdio.limit");
    _setmaxstdio(kMaxStdio);
    // Before any page or engine runs: folders of runs that were killed or crashed.
    Trace(L"scratch.clean");
    win32::RemoveStaleScratch();

    Trace(L"account.init");
    const ProductIdentity identity = ProductIdentity::Load();
    AccountManager::Instance();
    InitAccountServiceOnce(identity);
    SetUsageLoginReader([] { return GlobalSetting::Instance().loggedIn.load(); });
    CModuleRegistry::SetUsageModuleSink(
        [](const std::wstring& name) { StatisticsContext::Instance()[L"function_module"] = name; });

    Trace(L"crash.register");
    CBLLDumpCatchUpload crashObserver;
    crashObserver.Prepare(identity.logServiceBase);
    RegisterCrashObserver(&crashObserver);

    Trace(L"ole.init");
    OleInitialize(nullptr);
    auto components = std::make_unique<ComponentRecord>();
    EnterProgramFolder();
    Trace(L"components.load");
    IRenderFactory* renderFactory = CreateComponent<IRenderFactory>(components->slots[1], components->prefix + L"render-skia.dll");
    IImgDecoderFactory* decoderFactory =
        CreateComponent<IImgDecoderFactory>(components->slots[0], components->prefix + components->decoderName + L".dll");
    if (renderFactory != nullptr) renderFactory->SetImgDecoderFactory(decoderFactory);

    Trace(L"app.create");
    auto app = std::make_unique<SApplication>(instance, kHostClassName);
    app->SetDefaultUnit(SLayoutSize::dp);
    const bool hasDisplay = SDisplaySetup::Install(*app);
    CWkeLoader webEngine;
    ITranslatorMgr* translator = nullptr;
    std::shared_ptr<SResProviderPE> appResources;
    GlobalUiResources uiResources;
    std::unique_ptr<SKitFoundationUi> foundationUi;
    int exitCode = 0;
    bool wsaStarted = false;

    if (!hasDisplay && !Hooks().allowHeadless) {
        std::fputs("PelloraRODiver needs a graphical session: no display was found (set DISPLAY, or run it under "
                   "xvfb-run).\n",
                   stderr);
        exitCode = kExitNoDisplay;
    } else {
        Trace(L"widgets.register");
        RegisterWidgetFactories(*app);
        Trace(L"web.init");
        StartWebEngine(webEngine, ServiceOrigins(identity));
        ComputeScreenScalePercent();

        Trace(L"resources.load");
        appResources = std::make_shared<SResProviderPE>();
        appResources->Init(reinterpret_cast<WPARAM>(instance));
        app->AddResProvider(appResources);
        app->InitUiDef(L"uidef:xml_init");
        foundationUi = std::make_unique<SKitFoundationUi>();

        Trace(L"translator.load");
        translator = CreateComponent<ITranslatorMgr>(components->slots[2], components->prefix + L"translator.dll");

        Trace(L"settings.load");
        GlobalSetting::Instance().Load();
        Trace(L"skins.load");
        LoadGlobalUiResources(uiResources, instance, L"default");

        const std::vector<std::wstring> arguments = win32::GetProcessArguments();
        Trace(L"winsock.init");
        WSADATA wsa{};
        wsaStarted = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
        if (wsaStarted && LOBYTE(wsa.wVersion) == 2 && HIBYTE(wsa.wVersion) == 2) {
            CSingleExe& guard = CSingleExe::Instance();
            guard.mutexName = L"MUTEX_ZoVIRAzovezidEr";
            guard.windowClass = kHostClassName;
            SetSingleInstanceTitle(kProductTitle);
            guard.findTimeoutMs = 3000;
            guard.activate = false;
            Trace(L"instance.check");
            if (EndSignalReceived()) {
                // Ended before anything that needs cleaning was made.
            } else if (!guard.Check()) {
                Trace(L"instance.handoff");
                exitCode = HandOffToRunningInstance(arguments, guard.findTimeoutMs);
            } else if (!guard.IsHeld()) {
                RefuseWithoutInstanceLock(guard);
                exitCode = kExitNoInstanceLock;
            } else {
                exitCode = RunFirstInstance(arguments);
            }
        }
    }

    Trace(L"shutdown.begin");
    if (AccountManager::IsInitialised()) {
        Trace(L"account.shutdown");
        AccountManager::Instance()->Shutdown();
    }
    AccountManager::DeleteInstance();
    ReleaseGlobalUiResources(uiResources);
    if (wsaStarted) {
        Trace(L"winsock.cleanup");
        WSACleanup();
    }
    foundationUi.reset();
    SDlgToastOwn::DestroyInstance();
    Trace(L"app.delete");
    if (appResources != nullptr) app->RemoveResProvider(appResources.get());
    app.reset();
    ReleaseRef(translator);
    appResources.reset();
    Trace(L"web.shutdown");
    StopWebEngine(webEngine);
    Trace(L"components.free");
    ReleaseRef(renderFactory);
    ReleaseRef(decoderFactory);
    for (int i = 7; i >= 0; --i) components->slots[i].FreeLibrary();
    components.reset();
    Trace(L"ole.uninit");
    OleUninitialize();
    // Last, once the pages and their workers are gone and nothing writes scratch files.
    Trace(L"scratch.remove");
    win32::RemoveProcessScratch();
    Trace(L"shutdown.end");
    return exitCode;
}
