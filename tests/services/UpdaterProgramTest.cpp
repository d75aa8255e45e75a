// The updater program "DeZe", run as the update check starts it: it records its switches and
// hands only an http or https download page to the desktop's opener, as one argument.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProgram.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

class UpdaterProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder must exist first, because opening an ofstream does not create missing
        // directories and the script would silently not be written.
        fs::create_directories(m_bin);
        // A stand-in opener that writes each of its arguments on a line of its own.
        std::ofstream script(m_bin / "xdg-open");
        // The record is written under a .tmp name and then moved into place, so a test that sees
        // opened.txt finds it complete and never half written. One line per argument also shows if
        // an address was split: two arguments would give two lines.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << m_opened.string()
               << ".tmp\"\nmv \"" << m_opened.string() << ".tmp\" \"" << m_opened.string() << "\"\n";
        script.close();
        fs::permissions(m_bin / "xdg-open", fs::perms::owner_all);
    }

    int Run(const std::vector<std::string>& switches) {
        std::vector<std::string> argv = {(fs::path(PELLORA_PROGRAM_DIR) / "DeZe").string()};
        argv.insert(argv.end(), switches.begin(), switches.end());
        return testing_support::RunProgram(argv);
    }
    // The opener runs detached from the updater: wait for its record.
    std::string Opened() const {
        // Polls every 10 ms for at most 500 rounds, about five seconds. After that the file is
        // read whether it exists or not, so a missing opener call shows up in the caller's
        // comparison.
        for (int i = 0; i < 500 && !fs::exists(m_opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testing_support::TempDir::ReadFile(m_opened);
    }
    std::vector<Json::Value> LogLines() const {
        // Each run of the program adds one line to this log, holding its switches as a JSON array.
        std::ifstream log(m_home.dir().path() / "data" / "ZoVIRAzovezidEr" / "updater.log");
        std::vector<Json::Value> lines;
        for (std::string line; std::getline(log, line);) {
            Json::Value value;
            std::istringstream in(line);
            in >> value;
            lines.push_back(value);
        }
        return lines;
    }

    testing_support::ScopedDataHome m_home;
    fs::path m_bin = m_home.dir().path() / "bin";
    fs::path m_opened = m_home.dir().path() / "opened.txt";
    testing_support::ScopedEnv m_path{"PATH", m_bin.string() + ":/usr/bin:/bin"};
};

TEST_F(UpdaterProgramTest, RecordsItsSwitchesAndOpensTheDownloadPage) {
    const std::vector<std::string> switches = {"/appfile=/opt/p/PelloraRODiver", "/oversea=0", "/ppid=42",
                                               "/urlbasemain=https://dl.example.test/p?x=1&y=2",
                                               "/verinfo=285_305\" /appfile=evil\n2"};
    EXPECT_EQ(Run(switches), 0);
    EXPECT_EQ(Opened(), "https://dl.example.test/p?x=1&y=2\n");
    const std::vector<Json::Value> lines = LogLines();
    // One line, although the last switch contains a line break: JSON escapes it, so the quote, the
    // blank and the break stay inside one array element.
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), switches.size());
    for (Json::ArrayIndex i = 0; i < lines[0].size(); ++i) EXPECT_EQ(lines[0][i].asString(), switches[i]);
}

TEST_F(UpdaterProgramTest, OpensNothingButAWebAddress) {
    // Besides other schemes, the list holds web addresses without a host and one with a blank
    // inside.
    const char* kPages[] = {"", "file:///etc/passwd", "javascript:alert(1)", "smb://x/share", "https://",
                            "https:///etc/passwd", "http://a b", "--help"};
    for (const char* page : kPages) {
        SCOPED_TRACE(page);
        EXPECT_EQ(Run({"/oversea=0", std::string("/urlbasemain=") + page}), 1);
    }
    // An address with a valid scheme and host is refused too when it is over 5000 characters long.
    EXPECT_EQ(Run({"/oversea=0", "/urlbasemain=https://x.test/" + std::string(5000, 'a')}), 1);
    EXPECT_FALSE(fs::exists(m_opened));
    // Refused runs are logged as well: eight pages and the long address give nine lines.
    EXPECT_EQ(LogLines().size(), std::size(kPages) + 1);
}

}  // namespace
