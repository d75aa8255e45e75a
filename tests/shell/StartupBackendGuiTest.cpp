// The two windows GTK shows outside the kit, the splash and the start-up box, on GNOME's Wayland
// session: like the kit's windows they take X11 (the session's XWayland), where the program can
// place them, and a backend the user named in GDK_BACKEND is taken instead.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "DesktopSession.h"
#include "ProgramUnderTest.h"
#include "TempDir.h"

namespace {

using testing_support::Desktop;
using testing_support::DesktopSession;

// Deadlines only keep a broken child from hanging the test.
constexpr int kAnswerSeconds = 60;

// What chooses a display and a GDK backend.
const std::string kDisplayVariables[] = {"DISPLAY=",          "WAYLAND_DISPLAY=", "XAUTHORITY=",     "GDK_BACKEND=",
                                         "BROADWAY_DISPLAY=", "XDG_RUNTIME_DIR=", "PELLORA_HEADLESS="};

// A child started with the test's environment, the display variables taken from `env` alone;
// killed and reaped with this object.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
        std::vector<std::string> vars;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string kv = *e;
            const std::string name = kv.substr(0, kv.find('=') + 1);
            if (std::find(std::begin(kDisplayVariables), std::end(kDisplayVariables), name) == std::end(kDisplayVariables)) {
                vars.push_back(kv);
            }
        }
        vars.insert(vars.end(), env.begin(), env.end());
        m_pid = testing_support::StartChild(argv, vars, log);
    }
    ~Child() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t Pid() const { return m_pid; }
    // True once it ended (and was reaped).
    bool Ended() {
        if (m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_pid = 0;
        return m_pid <= 0;
    }
    // Its exit status once it ended; -2 when it ran past the deadline (then killed).
    int Wait() {
        const int code = testing_support::WaitWithDeadline(m_pid, kAnswerSeconds);
        m_pid = 0;
        return code;
    }

private:
    int m_status = 0;
    pid_t m_pid = 0;
};

// A listening Unix socket: the splash's pipe (a path), or a stand-in for the user's broadway
// server (GTK's broadway backend connects to "<runtime folder>/broadway<N+1>.socket" in the
// abstract namespace for BROADWAY_DISPLAY ":N").
class Listener {
public:
    Listener(const std::string& name, bool abstract) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() + 1 >= sizeof(address.sun_path)) return;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
        const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 1 : 0));
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(m_fd, 4) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Listener() {
        if (m_peer >= 0) ::close(m_peer);
        if (m_fd >= 0) ::close(m_fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    bool Ok() const { return m_fd >= 0; }

    // True once a peer connected within the deadline, false when `child` ended first.
    bool Accept(Child& child) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerSeconds);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) == 1) {
                m_peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                return m_peer >= 0;
            }
            if (child.Ended()) return false;
        }
        return false;
    }
    // The first `size` bytes the peer sent.
    std::string Read(size_t size) const {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerSeconds);
        while (got.size() < size && std::chrono::steady_clock::now() < until) {
            pollfd p{m_peer, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            char buffer[16];
            const ssize_t n = ::read(m_peer, buffer, std::min(sizeof(buffer), size - got.size()));
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    void ClosePeer() {
        if (m_peer >= 0) ::close(m_peer);
        m_peer = -1;
    }

private:
    int m_fd = -1;
    int m_peer = -1;
};

class StartupBackendGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = m_session.Start();
        ASSERT_TRUE(why.empty()) << why;
        std::filesystem::create_directories(Runtime());
        std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }

    // The user's runtime folder, as every session has (Wayland's library wants one).
    std::string Runtime() const { return (m_dir.path() / "rt").string(); }
    // What the session gives its programs.
    std::vector<std::string> SessionEnv() const {
        std::vector<std::string> env = m_session.ProgramEnv();
        env.push_back("XDG_RUNTIME_DIR=" + Runtime());
        return env;
    }

    std::vector<std::string> SplashArgs(const std::string& socket) const {
        return {PELLORA_SPLASH_PROGRAM, "--pipename", socket, "--pid", std::to_string(getpid())};
    }
    std::string Log(const std::string& name) const { return (m_dir.path() / name).string(); }
    bool WaitWindowOnX(pid_t pid) const {
        return program_testing::WaitFor(
            [&] {
                return !m_session.WindowsOf(pid, [](Window, const XWindowAttributes& a) {
                                    return a.width > 20 && a.height > 20;
                                }).empty();
            },
            kAnswerSeconds);
    }

    DesktopSession m_session{Desktop::GnomeWayland};
    testing_support::TempDir m_dir;
};

TEST_F(StartupBackendGuiTest, TheSplashAndTheStartupBoxShowOnTheSessionsXServer) {
    {
        SCOPED_TRACE("splash");
        Listener pipe((m_dir.path() / "splash.sock").string(), false);
        ASSERT_TRUE(pipe.Ok());
        Child splash(SplashArgs((m_dir.path() / "splash.sock").string()), SessionEnv(), Log("splash.log"));
        ASSERT_TRUE(pipe.Accept(splash)) << testing_support::TempDir::ReadFile(Log("splash.log"));
        EXPECT_EQ(pipe.Read(5), "hello");
        EXPECT_TRUE(WaitWindowOnX(splash.Pid())) << "the splash is not on XWayland";
        pipe.ClosePeer();
        EXPECT_EQ(splash.Wait(), 0);
    }
    {
        SCOPED_TRACE("start-up box");
        Child box({PELLORA_STARTUP_BOX_PROBE}, SessionEnv(), Log("box.log"));
        EXPECT_TRUE(WaitWindowOnX(box.Pid())) << "the start-up box is not on XWayland: "
                                              << testing_support::TempDir::ReadFile(Log("box.log"));
    }
}

TEST_F(StartupBackendGuiTest, ABackendTheUserNamedIsTaken) {
    // Wayland named, no X server to fall back on: the splash still comes up (it greets).
    {
        SCOPED_TRACE("splash on Wayland");
        std::vector<std::string> env;
        for (const std::string& kv : SessionEnv()) {
            if (kv.rfind("DISPLAY=", 0) != 0 && kv.rfind("XAUTHORITY=", 0) != 0) env.push_back(kv);
        }
        env.push_back("GDK_BACKEND=wayland");
        Listener pipe((m_dir.path() / "wayland.sock").string(), false);
        ASSERT_TRUE(pipe.Ok());
        Child splash(SplashArgs((m_dir.path() / "wayland.sock").string()), env, Log("wayland.log"));
        ASSERT_TRUE(pipe.Accept(splash)) << testing_support::TempDir::ReadFile(Log("wayland.log"));
        EXPECT_EQ(pipe.Read(5), "hello");
        pipe.ClosePeer();
        EXPECT_EQ(splash.Wait(), 0);
    }
    // Broadway named: both connect to the user's broadway server, with X and Wayland at hand.
    const struct {
        const char* what;
        std::vector<std::string> argv;
    } kCases[] = {
        {"splash", SplashArgs((m_dir.path() / "unused.sock").string())},
        {"start-up box", {PELLORA_STARTUP_BOX_PROBE}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.what) + " on broadway");
        Listener broadway(Runtime() + "/broadway8.socket", true);
        ASSERT_TRUE(broadway.Ok());
        std::vector<std::string> env = SessionEnv();
        env.insert(env.end(), {"GDK_BACKEND=broadway", "BROADWAY_DISPLAY=:7"});
        Child child(c.argv, env, Log("broadway.log"));
        EXPECT_TRUE(broadway.Accept(child))
            << "no connection to the broadway server: " << testing_support::TempDir::ReadFile(Log("broadway.log"));
    }
}

}  // namespace
