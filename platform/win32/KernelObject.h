#pragma once
// Base of every object a HANDLE of this layer stands for (files, searches); its destructor
// releases the OS resource. Objects live in the HandleTable.

namespace win32 {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // False for handles with a close call of their own (searches: FindClose).
    virtual bool ClosedByCloseHandle() const { return true; }
};

}  // namespace win32
