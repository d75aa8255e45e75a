#pragma once
// One image conversion as a named task of the image pool: claims the output name, converts
// into a hidden file beside it, gives the file its name once the conversion succeeded, and
// hands the outcome to the notify window with message 1227 (sent, so the worker waits until
// the page has taken it; the window's handler frees the record).
// Every queued task sends exactly one result.
// Held by std::shared_ptr; Run on a pool worker, the pool's cancel on the cancelling thread.

#include "CImgConvertTask.h"
#include "ITask.h"

class PendingOutput;

// The pool's side of a task under names that do not clash with the conversion's own Run and
// Cancel.
class CImgPoolTaskSide : public ITask {
public:
    bool Run() final { return RunInPool(); }
    void Cancel() final { CancelFromPool(); }

protected:
    virtual bool RunInPool() = 0;
    virtual void CancelFromPool() = 0;
};

class CConvertTask : public CImgConvertTask, public CImgPoolTaskSide {
public:
    static constexpr UINT kMsgResult = 1227;

    CConvertTask(SStringW source, SStringW output);

    // The output path for this task's parameters, not reserved: the converted format's
    // extension (png for every PNG variant) in lower case, beside the source (in the
    // product-named sub-folder when asked) or in the chosen folder.
    SStringW PlannedOutputPath() const;
    // Creates the folder chain, then begins `output` under the planned name or the first free
    // title_N name (nothing is made under it before the commit); false with the reason in
    // `reason`.
    bool BeginOutput(PendingOutput& output, SStringW& reason) const;

    const SStringW sourcePath;
    // The output's name once the run ended (what a success got, or would have got).
    SStringW outputPath;

protected:
    bool RunInPool() override;
    void CancelFromPool() override;

private:
    void SendResult(CImgTaskResult* result) const;
};
