#pragma once
// Runs the PDF assembly runner in a data folder of its own and records what it reports:
// progress (percent and index) and errors. Prepared images are plain copies made here, since
// the runner deletes them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CImages2PdfConverter.h"
#include "ProcessScratch.h"
#include "ProgramFolders.h"
#include "TempDir.h"
#include "TextConvert.h"

namespace image2pdf_testing {

namespace fs = std::filesystem;

struct Progress {
    double percent;
    int index;
    bool operator==(const Progress& other) const { return percent == other.percent && index == other.index; }
};

using Error = std::pair<int, std::wstring>;

struct RunRecord {
    bool produced = false;
    std::vector<Progress> progress;
    std::vector<Error> errors;

    // The indexes that reached `percent`, in order.
    std::vector<int> At(double percent) const {
        std::vector<int> indexes;
        for (const auto& p : progress) {
            if (p.percent == percent) indexes.push_back(p.index);
        }
        return indexes;
    }
};

// Wires a converter's callbacks into `record`.
inline void Record(CImages2PdfConverter& converter, RunRecord& record) {
    converter.onProgress = [&record](double percent, int index, const std::wstring&) {
        record.progress.push_back({percent, index});
    };
    converter.onError = [&record](int code, const std::wstring& message) { record.errors.emplace_back(code, message); };
}

class ConverterFixture : public ::testing::Test {
public:
    // Copies of `sources` (or `count` small files) under folder "prepared", as the preparation
    // pass would leave them.
    std::vector<std::wstring> Prepare(const std::vector<fs::path>& sources) {
        std::vector<std::wstring> prepared;
        fs::create_directories(PreparedDir());
        for (size_t i = 0; i < sources.size(); ++i) {
            const fs::path copy = PreparedDir() / ("p" + std::to_string(i) + sources[i].extension().string());
            fs::copy_file(sources[i], copy, fs::copy_options::overwrite_existing);
            prepared.push_back(FromUtf8(copy.string()));
        }
        return prepared;
    }
    std::vector<std::wstring> PrepareBlank(int count) {
        std::vector<std::wstring> prepared;
        fs::create_directories(PreparedDir());
        for (int i = 0; i < count; ++i) prepared.push_back(FromUtf8(m_work.WriteFile("prepared/b" + std::to_string(i) + ".png", "x").string()));
        return prepared;
    }
    fs::path PreparedDir() const { return m_work.path() / "prepared"; }
    fs::path Work() const { return m_work.path(); }
    // The data folder's temporary folder, without a trailing separator.
    fs::path TempFolder() const { return fs::path(ToUtf8(GetTempDir().c_str())).parent_path(); }

    // This process's scratch folder, where each run makes a folder of its own.
    static fs::path ScratchFolder() { return win32::ProcessScratchDir(); }
    // Folders of runs left in the scratch folder.
    static size_t ScratchRuns() {
        size_t runs = 0;
        std::error_code ec;
        // Only this page's run folders: the image layer keeps a folder of its own there too.
        for (const auto& e : fs::directory_iterator(ScratchFolder(), ec)) {
            runs += e.path().filename().string().rfind("img2pdf-", 0) == 0;
        }
        return runs;
    }

    // Entries left in a folder (none when it does not exist).
    static size_t EntriesIn(const fs::path& folder) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    RunRecord Run(CImages2PdfConverter& converter, const std::vector<std::wstring>& prepared, const fs::path& output) {
        RunRecord record;
        Record(converter, record);
        record.produced = converter.RunScript(prepared, FromUtf8(output.string()));
        return record;
    }

    testing_support::ScopedDataHome m_home;
    testing_support::TempDir m_work;
};

}  // namespace image2pdf_testing
