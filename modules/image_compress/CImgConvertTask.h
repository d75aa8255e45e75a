#pragma once
// Converts one image through the image-conversion library: read, optional scaling, output
// format, quality or target size, optional density, write. Progress goes into a shared cell
// through five phase monitors; a cancel stops the run at its next step.
// Run executes on one thread; Cancel is safe from any thread. One object per conversion: the
// cancel flag is never cleared.

#include <atomic>
#include <memory>

#include "CImgTaskResult.h"
#include "ImgConvertParam.h"
#include "ImgConverterSource.h"
#include "WinTypes.h"

class CImgConvertTask {
public:
    CImgConvertTask();
    virtual ~CImgConvertTask() = default;

    // False only without a result record; the outcome goes into the record (cancelled, state,
    // errorText). A failed or cancelled run leaves no output file.
    virtual bool Run(CImgTaskResult* result);
    // Sets the cancel flag and, with a progress cell attached, shows 100. Always true.
    virtual bool Cancel();

    bool IsCancelRequested() const { return m_cancel->load(); }
    // Frees the converter of the last run, with its pixels; the destructor does it otherwise.
    // A large image's pixel cache on disk takes a while to delete, so an owner may report the
    // outcome first.
    void ReleaseConverter() { m_spent.reset(); }

    HWND notifyWindow = nullptr;
    ImgConvertParam param;
    std::shared_ptr<std::atomic<int>> progress;  // empty until an owner attaches one

private:
    ImgConverterPtr m_spent;  // the last run's converter, until released
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};
