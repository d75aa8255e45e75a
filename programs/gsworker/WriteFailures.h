#pragma once
// The errno of the first write Ghostscript's library made that found no room (ENOSPC, EDQUOT,
// EFBIG); 0 when none did.
int FirstFullDiskErrno();
