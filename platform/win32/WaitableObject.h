#pragma once
// A kernel object that WaitForSingleObject can wait on (processes).

#include "KernelObject.h"
#include "WinTypes.h"

namespace win32 {

class WaitableObject : public KernelObject {
public:
    // WAIT_OBJECT_0 once signalled, WAIT_TIMEOUT when `milliseconds` pass first (INFINITE: no
    // limit), WAIT_FAILED with the last error set. Safe from any thread.
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

}  // namespace win32
