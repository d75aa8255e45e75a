// The crash-dump library, offline: its manager keeps the registered observer. Catching a
// crash and calling the observer is not done yet.
#include "COfflineSettings.h"
#include "catchhelper.h"

namespace {

class CDumpCatchMgr : public IBLLDumpCatchMgr {
public:
    bool RegisterObserver(CDumpCatchObserverBase* observer) override {
        offline_services::Trace("catchhelper", "RegisterObserver");
        m_observer = observer;
        return observer != nullptr;
    }

private:
    CDumpCatchObserverBase* m_observer = nullptr;
};

class CDumpCatchMgrExport : public IBLLDumpCatchMgrExport {
public:
    IBLLDumpCatchMgr* GetManager() override { return &m_manager; }

private:
    CDumpCatchMgr m_manager;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IBLLDumpCatchMgrExport* getBLLDumpCatchMgrExportInterface() {
    static CDumpCatchMgrExport exported;
    return &exported;
}
