#pragma once
// Turns one row's image into a PDF named after it, or, in one-PDF mode, the images of every row
// in list order into one PDF named after the first row with "_合并": picks the output folder,
// has the converter write a hidden file there, names it once complete and records the
// outcome in the rows.
// Owned by CImage2PDFMissionManager. Run on its worker; Cancel on the UI thread under the
// manager's mutex. Row fields are written under missionMutex, then the row's itemMutex.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CImage2PDFItem.h"
#include "CImage2PDFOutParam.h"
#include "CImages2PdfConverter.h"
#include "ConvertMission.h"
#include "PendingOutput.h"

class CImage2PDFMission : public ConvertMission {
public:
    using ItemPtr = std::shared_ptr<CImage2PDFItem>;

    // Copies the settings (later changes do not reach a queued mission); the converter runs
    // `runtime`'s interpreter and script.
    CImage2PDFMission(ItemPtr item, const CImage2PDFOutParam& settings, const PythonRuntimePaths& runtime);
    ~CImage2PDFMission() override;

    // 0 when the converter ran or a cancel made it unnecessary; kNoOutputFolder when no output
    // folder or name was available. The outcome is in the rows.
    int Run() override;

    // The PDF's name without extension: the row's title ("image" for a name that is only an
    // extension, which would give a hidden file), "_合并" added in one-PDF mode.
    static std::wstring OutputName(const ConvertItem& first, bool merged);

private:
    void StopEngine() override;
    // Every row of the mission is working, with no error and `output` as its output.
    void MarkOthersWorking(const std::wstring& output);
    // Gives the PDF its final name, or removes it after a cancel or failure.
    void Conclude(bool produced, PendingOutput& output);

    void OnProgress(double percent, int index);
    void OnError(int code, const std::wstring& message);

    const ItemPtr m_item;
    CImages2PdfConverter m_converter;
    const std::wstring m_outputDir;
    const int32_t m_outputType;
    const int32_t m_compress;
    const int32_t m_uniformWidth;
    const int32_t m_singlePdf;
    const ConvertRowList<CImage2PDFItem>* const m_itemList;
    // The rows the run converts, in page order: a snapshot of the list in one-PDF mode, else
    // m_item. Worker thread only.
    std::vector<ItemPtr> m_items;
};
