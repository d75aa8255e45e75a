#include "CImgConvertTask.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "AsciiCase.h"
#include "CCMNProgress.h"
#include "DebugOutput.h"
#include "DescriptorPath.h"
#include "IFoundationUi.h"
#include "ImgConverterSource.h"
#include "ImgFailureReason.h"
#include "TextConvert.h"
#include "WideFormat.h"

namespace {

struct PhaseSlice {
    int stage;
    const char* tag;
    int base;
    int span;
};
// The converter's phases and their parts of the overall bar.
constexpr PhaseSlice kPhases[] = {
    {0, "Load/", 0, 20}, {2, "Resiz", 20, 20}, {3, "Dithe", 40, 25}, {4, "Dithe", 65, 20}, {1, "Save/", 85, 15},
};

// Save passes of a JPEG aimed at a file size: the encoder halves the qualities from 2 up to the
// given one (up to 101 for a quality below 2) until one is left, trying one per halving, then
// writes the result: about log2(top - 1) + 1 passes.
int SavePasses(const ImgConvertParam& param) {
    if (param.targetSize == 0) return 1;
    const std::wstring name = AsciiUpper(param.formatName.str());
    if (name != L"JPG" && name != L"JPEG") return 1;
    const int top = param.quality < 2 ? 101 : param.quality;
    return static_cast<int>(std::bit_width(static_cast<unsigned>(top - 1)));
}

}  // namespace

CImgConvertTask::CImgConvertTask() = default;

bool CImgConvertTask::Cancel() {
    m_cancel->store(true);
    if (progress) progress->store(100);
    return true;
}

bool CImgConvertTask::Run(CImgTaskResult* result) {
    if (result == nullptr) return false;
    const std::string input = ToUtf8(result->inputPath.str());
    const std::string output = ToUtf8(result->outputPath.str());
    const std::string format = ToUtf8(param.formatName.str());

    ImgConverterPtr converter = MakeImgConverter();
    std::vector<std::unique_ptr<CCMNProgress>> monitors;
    for (const PhaseSlice& phase : kPhases) {
        auto monitor = std::make_unique<CCMNProgress>(progress, m_cancel, phase.stage);
        monitor->base = phase.base;
        monitor->span = phase.span;
        monitor->SetTagFilter(phase.tag);
        if (phase.stage == 1) monitor->passes = SavePasses(param);
        if (converter) converter->SetMonitor(phase.stage, monitor.get());
        monitors.push_back(std::move(monitor));
    }

    // Each step runs only while the ones before succeeded and no cancel came; a cancel after a
    // successful step ends the run with that step as the last one.
    bool ok = converter != nullptr && !m_cancel->load() && !input.empty();
    if (ok) ok = converter->Read(input.c_str());
    auto next = [&] { return ok && !m_cancel->load(); };
    if (next()) {
        if (param.switchOffOption) converter->SetOption(false);
        const ImageInfo* info = converter->GetInfo();
        const uint32_t imageWidth = info != nullptr ? info->width : 0;
        const uint32_t imageHeight = info != nullptr ? info->height : 0;
        ok = converter->SetFormat(format.c_str());
        if (next()) {
            if (param.width != -1 && param.height != -1) {
                ok = converter->Resize(static_cast<uint32_t>(param.width), static_cast<uint32_t>(param.height));
            } else if (param.percent != 100) {
                const uint32_t percent = static_cast<uint32_t>(param.percent);
                ok = converter->Resize(imageWidth * percent / 100, imageHeight * percent / 100);
            }
        }
        if (next()) ok = converter->SetQuality(param.quality, format.c_str(), param.targetSize);
        if (next() && param.dpi != -1) ok = converter->SetDensity(static_cast<double>(param.dpi), 1);
        if (next()) ok = converter->Write(output.c_str());
    }
    const bool cancelled = m_cancel->load();
    // The user reads what they can do about it; the engine's own words go to the debug log.
    if (!ok && !cancelled && converter) {
        result->failure = converter->GetLastFailure();
        result->errorText = SStringW(TrText(ImgFailureReason(result->failure)));
        OutputDebugStringW(win32::FormatW(L"image conversion failed: reason \"%s\", %s: %s\n", result->errorText.c_str(),
                                          FromUtf8(converter->GetLastError()), result->inputPath.str())
                               .c_str());
    }
    m_spent = std::move(converter);

    // A file held open by the caller is the caller's to discard.
    if ((cancelled || !ok) && !output.empty() && !win32::IsDescriptorPath(output)) ::unlink(output.c_str());
    result->cancelled = cancelled ? 1 : 0;
    result->state = ok ? CImgTaskResult::kConverted : CImgTaskResult::kConvertFailed;
    struct stat written {};
    result->aboveTarget = ok && !cancelled && param.targetSize > 0 && ::stat(output.c_str(), &written) == 0 &&
                          static_cast<uint64_t>(written.st_size) > param.targetSize;
    if (progress) progress->store(100);
    return true;
}
