#pragma once
// Helpers shared by the PDF compression mission and manager tests: fixture PDFs made on first
// use (once per test program), a factory of real missions over the test's settings, and the
// environment every such test runs in (temporary data home, recording translator, the built
// Ghostscript worker, a known product sub-folder switch).

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CPDFCompressMission.h"
#include "CPDFMissionManager.h"
#include "CPDFOutParam.h"
#include "FolderFiles.h"
#include "GlobalSetting.h"
#include "GsTestSupport.h"
#include "MessagePump.h"
#include "MissionProbe.h"
#include "PdfFixtures.h"
#include "RecordingFoundationUi.h"
#include "TempDir.h"
#include "WinUser.h"

namespace mission_test {

namespace fs = std::filesystem;

// Fixture PDFs by name, made on first request into one folder that lives as long as the
// program: "text.pdf" (3 text pages), "photo.pdf" (2 large photo-like pages), "tiny.pdf"
// (one 1x1 image: any rewrite is larger), "long.pdf" (a job of many seconds), "grey-scan.pdf"
// (a 150 dpi grey page scan), and the unusable "encrypted.pdf", "truncated.pdf", "empty.pdf",
// "zero-pages.pdf", "fake.pdf", "garbled-content.pdf", "postscript.pdf" (an endless
// PostScript program named like a PDF) and "postscript-pdf-comment.pdf" (the same, its second
// line a comment naming "%PDF-1.4").
inline fs::path Fixture(const std::string& name) {
    static std::mutex mutex;
    static const testing_support::TempDir folder;  // removed when the program exits
    const testing_support::TempDir* const dir = &folder;
    static std::map<std::string, bool> made;
    std::lock_guard<std::mutex> lock(mutex);
    const fs::path file = dir->path() / name;
    if (made[name]) return file;
    using namespace pdf_fixtures;
    bool ok = false;
    if (name == "text.pdf") ok = MakeTextPdf(file, 3);
    if (name == "photo.pdf") ok = MakePhotoPdf(file, 2, 1500);
    if (name == "tiny.pdf") ok = WriteImagePdf(file, 1, 1, 1, {std::string("\x80\x40\x20", 3)}, "");
    if (name == "long.pdf") ok = MakeLongPdf(file, 200);
    if (name == "zero-pages.pdf") ok = WriteImagePdf(file, 1, 1, 0, {std::string("\x80\x40\x20", 3)}, "");
    if (name == "empty.pdf") ok = WriteBytes(file, "");
    if (name == "fake.pdf") ok = WriteBytes(file, "This is a letter, not a PDF.\n");
    if (name == "postscript.pdf") ok = WriteBytes(file, "%!PS\n{ } loop\n");
    if (name == "postscript-pdf-comment.pdf") ok = WriteBytes(file, "%!PS\n% %PDF-1.4\n{ } loop\n");
    if (name == "garbled-content.pdf") ok = MakeTextPagesPdf(file, Damage::kGarbledContent);
    if (name == "grey-scan.pdf") ok = MakeGreyScanPdf(file, 1275, 1650);
    if (name == "encrypted.pdf") {
        const fs::path plain = dir->path() / "plain-for-encryption.pdf";
        ok = MakeTextPdf(plain, 2) && MakeEncryptedPdf(plain, file);
    }
    if (name == "truncated.pdf") {
        // Cut inside the image data: the page tree is gone but the header still reads well.
        const fs::path whole = dir->path() / "whole-for-truncation.pdf";
        ok = MakePhotoPdf(whole, 2, 300) && WriteBytes(file, ReadBytes(whole).substr(0, fs::file_size(whole) / 2));
    }
    made[name] = ok;
    return file;
}

// A copy of a fixture under another name (its folder made), for names and folders of a test's own.
inline fs::path CopyFixture(const std::string& fixture, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(Fixture(fixture), to, fs::copy_options::overwrite_existing);
    return to;
}

using gs_test::Wide;

using testing_support::FilesIn;

// What the test environment around a mission holds: a temporary data home with the settings
// file, a translator that marks what it translated, the product sub-folder switch off, and the
// worker program from the build.
class MissionEnvironment {
public:
    MissionEnvironment() {
        GlobalSetting::ResetForTesting();
        GlobalSetting::Instance().doneCreatDir = false;
        gs_test::UseBuiltWorker();
    }
    ~MissionEnvironment() { GlobalSetting::ResetForTesting(); }

    static std::wstring Tr(const std::wstring& text) {
        return testing_support::RecordingFoundationUi::Marked(text, L"text");
    }

private:
    testing_support::ScopedDataHome m_home;
    testing_support::RecordingFoundationUi m_ui;
};

// Makes real missions over the given settings, as the feature's controller does.
class PdfMissionFactory : public CPDFMissionCreateFactory {
public:
    explicit PdfMissionFactory(const CPDFOutParam& settings) : m_settings(settings) {}
    std::unique_ptr<CPIMission> CreateMission(const std::shared_ptr<CPDFCompressItem>& item) override {
        return std::make_unique<CPDFCompressMission>(item, m_settings);
    }

private:
    const CPDFOutParam& m_settings;
};

// A PDF mission manager over real missions writing into a temporary folder, whose main window
// is a recorder on the test thread; sources are copied into m_in.
class ManagerFixture : public testing_support::CleanQueueTest {
protected:
    ManagerFixture() {
        settings.outputdir = Wide(m_out.path());
        settings.outputType = 1;
    }

    std::shared_ptr<CPDFCompressItem> Item(const std::string& fixture, const std::string& name) {
        return std::make_shared<CPDFCompressItem>(Wide(CopyFixture(fixture, m_in.path() / name)));
    }

    MissionEnvironment m_env;
    testing_support::TempDir m_in;
    testing_support::TempDir m_out;
    CPDFOutParam settings;
    PdfMissionFactory factory{settings};
    testing_support::MissionRecorder recorder;
    CPDFMissionManager manager{&factory};  // destroyed first
};

// Waits until `pred` holds, answering sends to this thread meanwhile (deadlock guard only).
inline bool WaitFor(const std::function<bool()>& pred) { return win32::WaitServingSentMessages(pred, 60000); }

}  // namespace mission_test
