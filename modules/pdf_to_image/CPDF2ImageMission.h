#pragma once
// Renders the selected pages of one listed PDF to pictures: picks the output folder (a
// sub-folder named after the PDF for single pages), builds the render request from the
// settings and the row's (or the shared) page selection, runs the renderer and records the
// outcome in the item.
// Owned by CPDF2ImageMissionManager. Run on its worker; Cancel on the UI thread under the
// manager's mutex. Item fields are written under missionMutex, then the item's itemMutex.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CPDF2ImageItem.h"
#include "CPDF2ImageOutParam.h"
#include "ConvertMission.h"
#include "CPdfPageWorker.h"

class CPDF2ImageMission : public ConvertMission {
public:
    // Copies the settings: later changes do not reach a queued mission.
    CPDF2ImageMission(std::shared_ptr<CPDF2ImageItem> item, const CPDF2ImageOutParam& settings);
    ~CPDF2ImageMission() override;

    // 0 when the renderer was called or a cancel made it unnecessary; kNoOutputFolder when no
    // output folder was available. The outcome is in the item.
    int Run() override;

    // The name of a PDF's picture sub-folder and of its long pictures: its title, unless that
    // would name the folder itself or its parent ("", ".", ".."); then its file name with every
    // dot made "_".
    static std::wstring PictureBaseName(const ConvertItem& item);
    // "jpg", "png" or "bmp" for picfmt 0, 1 and 2.
    static std::wstring ExtensionFor(int picfmt);

private:
    void StopEngine() override;
    std::wstring PrepareFolder();
    void DropMadeFolderIfEmpty() const;
    PdfRenderRequest MakeRequest(const std::wstring& folder) const;
    void Conclude(const std::vector<std::wstring>& outputs);

    void OnProgress(double percent);
    void OnError(int code, const std::wstring& message);

    const std::shared_ptr<CPDF2ImageItem> m_item;
    CPdfPageWorker m_renderer;
    const std::wstring m_outputDir;
    const int32_t m_outputType;
    const int32_t m_picfmt;
    const int32_t m_outputdpi;
    const int32_t m_islongpic;
    const int32_t m_longpicdirection;
    std::wstring m_madeFolder;  // the pictures' sub-folder when this run created it
};
