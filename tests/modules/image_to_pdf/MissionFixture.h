#pragma once
// A controller of the image-to-PDF feature in a data home of its own, whose main window is a
// recorder of message 1045 on the test thread; sources are made under m_in, custom output goes
// to m_out. The missions run the shipped script, or a stand-in from WithScript.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CImage2PDFController.h"
#include "CImage2PDFItem.h"
#include "GlobalSetting.h"
#include "ImagePdfFixtures.h"
#include "MessagePump.h"
#include "MissionProbe.h"
#include "ConverterTestSupport.h"
#include "ProgramFolders.h"
#include "TempDir.h"
#include "TextConvert.h"

namespace image2pdf_testing {

class MissionFixture : public testing_support::CleanQueueTest {
protected:
    using ItemPtr = std::shared_ptr<CImage2PDFItem>;
    using Items = std::vector<const CImage2PDFItem*>;

    MissionFixture() {
        GlobalSetting::ResetForTesting();
        GlobalSetting::Instance().doneCreatDir = false;
        controller = std::make_unique<CImage2PDFController>();
        controller->SetPythonRuntime(PythonRuntimePaths{FromUtf8(PELLORA_PYTHON), FromUtf8(PELLORA_PYS_DIR)});
        controller->SetOutputFolderCheck([](const std::wstring& folder) { return folder; });
        controller->settings.outputdir = m_out.Wide(true);
        controller->settings.outputType = 1;
    }
    ~MissionFixture() override {
        controller.reset();
        GlobalSetting::ResetForTesting();
    }

    // A stand-in script (python; `here` is its folder) in place of the shipped one.
    void WithScript(const std::string& body) {
        m_scripts.WriteFile("img2pdf.py", "import os, sys, time\n" + body + "\n");
        controller->SetPythonRuntime(PythonRuntimePaths{L"/usr/bin/python3", m_scripts.Wide()});
    }
    // An image made by ImageMagick under m_in, and its row.
    ItemPtr Row(const std::string& name, const std::vector<std::string>& make) {
        return std::make_shared<CImage2PDFItem>(FromUtf8(MakeImage(m_in.path() / name, make).string()));
    }
    ItemPtr Solid(const std::string& name, const std::string& colour) {
        return Row(name, {"-size", "40x30", "xc:" + colour});
    }
    bool RunAll(const std::vector<ItemPtr>& items) {
        if (!controller->StartAll(items)) return false;
        return recorder.PumpUntilRunEnds();
    }
    std::vector<std::string> Out(const std::filesystem::path& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Entries in the data folder's temporary folder and runs in the scratch folder.
    size_t TempEntries() const {
        const size_t runs = ConverterFixture::ScratchRuns();
        const std::filesystem::path temp = std::filesystem::path(ToUtf8(GetTempDir().c_str())).parent_path();
        std::error_code ec;
        if (!std::filesystem::is_directory(temp, ec)) return runs;
        return runs + static_cast<size_t>(std::distance(std::filesystem::directory_iterator(temp), {}));
    }

    testing_support::ScopedDataHome m_home;
    testing_support::TempDir m_in;
    testing_support::TempDir m_out;
    testing_support::TempDir m_scripts;
    testing_support::MissionRecorder recorder;
    std::unique_ptr<CImage2PDFController> controller;  // destroyed before the recorder
};

}  // namespace image2pdf_testing
