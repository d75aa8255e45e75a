/*
 * Cuts a "TYPE:name" reference at its single colon; either piece may come out empty, and a failed
 * split leaves both outputs untouched.
 */
#include "IResProvider.h"

namespace SOUI {

bool SplitResName(const SStringW& resName, SStringW* type, SStringW* name) {
    const int colon = resName.Find(L':');
    if (colon < 0 || resName.Find(L':', colon + 1) >= 0) return false;
    *type = resName.Left(colon);
    *name = resName.Mid(colon + 1);
    return true;
}

}  // namespace SOUI
