// The account library's one export.
#include "CVipExport.h"

extern "C" __attribute__((visibility("default"))) IAccountExport* GetVIPExport() { return CVipExport::Instance(); }
