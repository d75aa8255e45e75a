#pragma once
// What the image list's row buttons ask of their page, by row index. The page implements it and
// answers through the back end. UI thread.

#include "SString.h"

class IImgListItemClickListener {
public:
    // Answers true; the list does not ask it.
    virtual bool IsReady() = 0;
    // Shows the row's output file, or says it is gone.
    virtual bool OpenOutput(int row) = 0;
    // Removes the row after the user's yes; true when it went.
    virtual bool RemoveItem(int row) = 0;
    // Starts, cancels or re-runs the row; its new run state.
    virtual int StartOrCancelItem(int row, const SStringW& path, int runState) = 0;

protected:
    ~IImgListItemClickListener() = default;
};
