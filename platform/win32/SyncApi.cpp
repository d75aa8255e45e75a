/*
 * Resolves a handle to a waitable object and hands it the timeout; its Wait result is returned
 * unchanged.
 */
#include "SyncApi.h"

#include "HandleTable.h"
#include "WaitableObject.h"

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    const auto object = win32::HandleTable::Instance().Get<win32::WaitableObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}
