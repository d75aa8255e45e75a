/*
 * Converts one image, or a whole list, into a PDF and keeps the rows' state in step. Run chooses
 * the items, prepares the output, marks the rows as working, runs the converter and passes its
 * result to Conclude, which commits or discards the file and gives each row its final state. In
 * between, the converter's callbacks reach OnProgress and OnError. Where several rows change
 * together, m_cancelled is tested under m_missionMutex, so a cancel cannot fall between the test
 * and the writes.
 */
#include "CImage2PDFMission.h"

#include <cerrno>
#include <mutex>

#include "FileApi.h"
#include "FileOps.h"
#include "MissionOutputFolder.h"
#include "OutputNaming.h"

namespace {

constexpr const wchar_t* kMergedSuffix = L"_合并";

}  // namespace

CImage2PDFMission::CImage2PDFMission(ItemPtr item, const CImage2PDFOutParam& settings,
                                     const PythonRuntimePaths& runtime)
    : ConvertMission(item),
      m_item(std::move(item)),
      m_converter(runtime),
      m_outputDir(settings.outputdir),
      m_outputType(settings.outputType),
      m_compress(settings.iscompressimage),
      m_uniformWidth(settings.isuniformwidth),
      m_singlePdf(settings.isoutputsinglepdf),
      m_itemList(settings.itemList) {
    // The callbacks capture this; the converter is a member, so it does not outlive the mission
    // they point to.
    m_converter.onProgress = [this](double percent, int index, const std::wstring&) { OnProgress(percent, index); };
    m_converter.onError = [this](int code, const std::wstring& message) { OnError(code, message); };
}

CImage2PDFMission::~CImage2PDFMission() = default;

std::wstring CImage2PDFMission::OutputName(const ConvertItem& first, bool merged) {
    // An untitled source still needs a file name: it becomes "image", with the merged suffix added
    // in one-PDF mode.
    std::wstring name = first.title.empty() ? std::wstring(L"image") : first.title;
    if (merged) name += kMergedSuffix;
    return name;
}

int CImage2PDFMission::Run() {
    ClearOutput();
    // The list as it stands now: rows moved before the start change the pages' order.
    if (m_singlePdf != 0 && m_itemList != nullptr) m_items = m_itemList->Snapshot();
    // Covers separate PDFs as well as an empty snapshot, so front() below always has an item.
    if (m_items.empty()) m_items = {m_item};
    const ItemPtr& first = m_items.front();

    // The front item decides both folder and file name, so in one-PDF mode the list's first row at
    // this moment counts, even if it is no longer m_item.
    const std::wstring folder = PrepareMissionOutputFolder(m_outputDir, m_outputType, first->sourcePath);
    if (folder.empty()) return FailOutputPath();
    PendingOutput output;
    if (!output.Begin(folder, OutputName(*first, m_singlePdf != 0), L"pdf")) return FailOutputPath();
    if (!MarkWorking()) return 0;
    // Nothing is under the final name until the commit: a cancel has nothing there to remove.
    if (!SetOutputPath(output.FinalPath(), false)) return 0;
    MarkOthersWorking(output.FinalPath());

    Images2PdfRequest request;
    for (const ItemPtr& item : m_items) request.images.push_back(item->sourcePath);
    // The converter writes to the pending path; the rows are given the final path, which is filled
    // only by the commit in Conclude.
    request.outputFile = output.WritePath();
    request.compress = m_compress;
    request.uniformWidth = m_uniformWidth;
    const bool produced = m_converter.RunPython(request);
    Conclude(produced, output);
    // 0 is returned after a failed conversion too: the outcome is in the rows' stage and error,
    // not in this value.
    return 0;
}

void CImage2PDFMission::StopEngine() { m_converter.Cancel(); }

void CImage2PDFMission::MarkOthersWorking(const std::wstring& output) {
    // The mission's lock is taken before an item's, here as in Conclude and OnError. Taking them
    // in the opposite order elsewhere could deadlock.
    std::lock_guard<std::mutex> mission(m_missionMutex);
    if (m_cancelled) return;
    for (const ItemPtr& item : m_items) {
        // The mission's own item was already marked by MarkWorking in Run.
        if (item == m_item) continue;
        {
            std::lock_guard<std::mutex> lock(item->itemMutex);
            item->errorCode = 0;
            item->errorText.clear();
            item->outputPath = output;
        }
        item->progress = 0.0;
        item->stage = StageWorking;
        item->missionState = MissionActive;
    }
}

void CImage2PDFMission::Conclude(bool produced, PendingOutput& output) {
    std::lock_guard<std::mutex> mission(m_missionMutex);
    if (m_cancelled) {
        output.Discard();
        // This ends the mission's own item; the loop below puts the other rows back to idle, since
        // they have no mission here to do it for them.
        EndCancelled(std::wstring());
        for (const ItemPtr& item : m_items) {
            if (item == m_item) continue;
            {
                std::lock_guard<std::mutex> lock(item->itemMutex);
                item->outputPath.clear();
                item->errorCode = 0;
                item->errorText.clear();
            }
            item->stage = StageIdle;
            item->missionState = MissionNone;
            item->progress = 0.0;
        }
        return;
    }
    // Under the mission's lock: a cancel either comes first and removes the PDF, or finds the
    // rows done.
    const bool committed = produced && output.Commit();
    // Saved at once, because Discard may change errno. The value is used only when a PDF was
    // produced but its commit failed.
    const int commitErrno = errno;
    if (!committed) output.Discard();
    for (const ItemPtr& item : m_items) {
        item->missionState = MissionEnded;
        {
            std::lock_guard<std::mutex> lock(item->itemMutex);
            if (committed) {
                item->errorCode = 0;
                item->errorText.clear();
                // In one-PDF mode every row ends up pointing to the same file.
                item->outputPath = output.FinalPath();
            } else if (produced) {
                item->errorCode = kOutputPathCode;
                item->errorText = Tr(OutputFailureText(commitErrno));
                item->outputPath.clear();
            } else {
                // Every failure reports a reason; this only keeps a failed row from reading as done.
                if (item->errorText.empty()) item->errorText = Tr(L"转换进程错误");
                // A code already stored by OnError is kept; -1 only replaces 0.
                if (item->errorCode == 0) item->errorCode = -1;
                item->outputPath.clear();
            }
        }
        // A failed row keeps the progress it had reached.
        if (committed) item->progress = 100.0;
        item->stage = committed ? StageDone : StageFailed;
    }
}

void CImage2PDFMission::OnProgress(double percent, int index) {
    if (m_cancelled) return;
    // With a single item the index has nothing to choose between, so the percentage goes straight
    // to the mission's own row.
    if (m_singlePdf == 0 || m_items.size() == 1) {
        m_item->progress = percent;
        return;
    }
    // With 3 rows, index 1 at 40 percent sets the second row to 40 and leaves the others alone; an
    // index outside the list is dropped.
    if (index >= 0 && static_cast<size_t>(index) < m_items.size()) m_items[static_cast<size_t>(index)]->progress = percent;
}

void CImage2PDFMission::OnError(int code, const std::wstring& message) {
    if (m_singlePdf == 0) {
        RecordError(code, message);
        return;
    }
    // One PDF: every row fails with it; the row of the image at fault, when one was, carries the
    // reason, the others the plain failure.
    const int failed = m_converter.failedImage;
    std::lock_guard<std::mutex> mission(m_missionMutex);
    if (m_cancelled) return;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const ItemPtr& item = m_items[i];
        std::lock_guard<std::mutex> lock(item->itemMutex);
        // With 3 rows and failed at 1, the second row gets the code and message, while the first
        // and third get -1 and the plain text.
        if (failed >= 0) {
            const bool atFault = static_cast<size_t>(failed) == i;
            item->errorCode = atFault ? code : -1;
            item->errorText = atFault ? message : L"转换进程错误";
            continue;
        }
        // No single image is at fault, so all rows share the message. Only the output path code is
        // kept as it is; any other becomes -1.
        item->errorCode = code == kOutputPathCode ? kOutputPathCode : -1;
        item->errorText = message;
    }
}
