#pragma once
// Helpers shared by the PDF-to-image mission, manager and controller tests: fixture PDFs made on
// first use, a factory of real missions over the test's settings, and a manager fixture whose
// main window records message 1045. The environment is the PDF compression tests' own.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CPDF2ImageMission.h"
#include "CPDF2ImageMissionManager.h"
#include "CPDF2ImageOutParam.h"
#include "MissionTestSupport.h"
#include "PdfImageFixtures.h"
#include "PdfPageSelection.h"

namespace image_mission_test {

namespace fs = std::filesystem;
using mission_test::FilesIn;
using mission_test::Wide;

// "five.pdf" (5 pages of 200 x 200 points), "huge.pdf" (one 200-inch page), "slow.pdf" (many
// large image pages: seconds of rendering), "cut.pdf" (five.pdf cut after its header), and the
// PDF compression tests' fixtures by name.
inline fs::path Fixture(const std::string& name) {
    static std::mutex mutex;
    static const testing_support::TempDir folder;
    static std::map<std::string, bool> made;
    std::lock_guard<std::mutex> lock(mutex);
    const fs::path file = folder.path() / name;
    if (made[name]) return file;
    bool ok = false;
    if (name == "five.pdf") ok = pdf_image_test::MakeUniformPdf(file, 5, 200, 200);
    if (name == "huge.pdf") ok = pdf_image_test::MakeUniformPdf(file, 1, 14400, 14400);
    if (name == "slow.pdf") ok = pdf_fixtures::MakeLongPdf(file, 60, 3000);
    if (name == "cut.pdf") {
        const fs::path whole = folder.path() / "whole-for-cut.pdf";
        ok = pdf_image_test::MakeUniformPdf(whole, 5, 200, 200) &&
             pdf_fixtures::WriteBytes(file, pdf_fixtures::ReadBytes(whole).substr(0, 60));
    }
    made[name] = ok;
    return ok ? file : mission_test::Fixture(name);
}

inline fs::path CopyFixture(const std::string& fixture, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(Fixture(fixture), to, fs::copy_options::overwrite_existing);
    return to;
}

class MissionFactory : public CPDF2ImageMissionCreateFactory {
public:
    explicit MissionFactory(const CPDF2ImageOutParam& settings) : m_settings(settings) {}
    std::unique_ptr<CPIMission> CreateMission(const std::shared_ptr<CPDF2ImageItem>& item) override {
        return std::make_unique<CPDF2ImageMission>(item, m_settings);
    }

private:
    const CPDF2ImageOutParam& m_settings;
};

// A manager over real missions writing into m_out (custom folder, PNG at 72 dpi, single
// pages), whose main window is a recorder on the test thread; sources are copied into m_in.
class ManagerFixture : public testing_support::CleanQueueTest {
protected:
    ManagerFixture() {
        SharedPageSelection::ResetForTesting();
        settings.outputdir = Wide(m_out.path()) + L"/";
        settings.outputType = 1;
        settings.picfmt = 1;
        settings.outputdpi = 72;
    }
    ~ManagerFixture() override { SharedPageSelection::ResetForTesting(); }

    std::shared_ptr<CPDF2ImageItem> Item(const std::string& fixture, const std::string& name) {
        return std::make_shared<CPDF2ImageItem>(Wide(CopyFixture(fixture, m_in.path() / name)));
    }
    bool RunAll(const std::vector<std::shared_ptr<CPDF2ImageItem>>& items) {
        for (const auto& item : items) manager.AddMission(item);
        return recorder.PumpUntilRunEnds();
    }
    std::vector<std::string> Out(const std::string& sub = "") const { return FilesIn(m_out.path() / sub); }

    mission_test::MissionEnvironment m_env;
    testing_support::TempDir m_in;
    testing_support::TempDir m_out;
    CPDF2ImageOutParam settings;
    MissionFactory factory{settings};
    testing_support::MissionRecorder recorder;
    CPDF2ImageMissionManager manager{&factory};  // destroyed first
};

}  // namespace image_mission_test
