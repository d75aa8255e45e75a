#pragma once
// Base concrete multi-column list adapters derive from: every column shown, no sorting.

#include "IMcAdapter.h"
#include "LvAdatperImpl.h"
#include "TObjRefImpl.h"

namespace SOUI {

class SMcAdapterBase : public TObjRefImpl<LvAdatperImpl<IMcAdapter>> {
public:
    bool IsColumnVisible(int /*iCol*/) const override { return true; }
    bool OnSort(int /*iCol*/, UINT* /*stFlags*/, int /*nCols*/) override { return false; }
};

}  // namespace SOUI
