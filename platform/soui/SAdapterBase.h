#pragma once
// Base concrete single-column list adapters derive from. Made with new (the count starts at 1)
// and ended with Release.

#include "ILvAdapter.h"
#include "LvAdatperImpl.h"
#include "TObjRefImpl.h"

namespace SOUI {

class SAdapterBase : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {};

}  // namespace SOUI
