/*
 * Keeps one last-error code per thread, so a failure on one thread never changes what another
 * reads, and translates errno values into such codes.
 */
#include "WinTypes.h"

#include <cerrno>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

// Both stores and returns the code. Several errno values can share one: EACCES, EPERM, EROFS and
// EISDIR all become ERROR_ACCESS_DENIED.
DWORD SetLastErrorFromErrno(int err) {
    // Kept for any errno without a case below.
    DWORD code = ERROR_GEN_FAILURE;
    switch (err) {
        // Zero clears the thread's earlier error.
        case 0: code = ERROR_SUCCESS; break;
        case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
        case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
        case EACCES:
        case EPERM:
        case EROFS: code = ERROR_ACCESS_DENIED; break;
        case EEXIST: code = ERROR_FILE_EXISTS; break;
        case EMFILE:
        case ENFILE: code = ERROR_TOO_MANY_OPEN_FILES; break;
        case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
        case ENOSPC:
        case EDQUOT: code = ERROR_DISK_FULL; break;
        case ENAMETOOLONG: code = ERROR_FILENAME_EXCED_RANGE; break;
        case EISDIR: code = ERROR_ACCESS_DENIED; break;
        case ENOTEMPTY: code = ERROR_DIR_NOT_EMPTY; break;
        case EINVAL: code = ERROR_INVALID_PARAMETER; break;
        case EBADF: code = ERROR_INVALID_HANDLE; break;
        case EBUSY: code = ERROR_SHARING_VIOLATION; break;
        case EIO: code = ERROR_WRITE_FAULT; break;
        default: break;
    }
    t_lastError = code;
    return code;
}
