#pragma once
// The one dialog that lists files which could not be added or converted, grouped by reason:
// a headline, then per reason (in the map's order) a heading row and the reason's files
// numbered from 1. Mode 0: import failures; 1: an export with no success; 2: an export with
// some successes ("前往导出文件夹" on the OK button). Ends with 1 (OK, Enter) or 2 (the caption's
// close button) while `endOnButtons` holds. Usually a local of the code that runs it; UI
// thread only.

#include <functional>

#include "ILoadingFilePart.h"
#include "LVAdapterErrorResultData.h"
#include "SDlgBase.h"

namespace SOUI {

class SDlgErrorResult : public SDlgBase {
public:
    enum Mode { kImportFailures = 0, kExportFailed = 1, kExportPartly = 2 };

    // An empty `okText` takes the mode's default.
    SDlgErrorResult(int mode, const SStringW& message, const FailureMap& failures, const SStringW& okText,
                    const SStringW& title);
    ~SDlgErrorResult() override;

    // False (the default: true): OK and close call the handler instead of ending the dialog,
    // with 0 for close, 2 for OK in mode 2 and 1 for OK otherwise.
    void SetEndOnButtons(bool end, std::function<void(int)> handler) {
        m_endOnButtons = end;
        m_buttonHandler = std::move(handler);
    }
    void SetShowLogo(bool show) { m_showLogo = show; }

    int GetMode() const { return m_mode; }
    // The rows the list shows, built when the dialog initialises.
    const LVAdapterErrorResultData& GetAdapter() const { return *m_adapter; }
    // Heading and numbered file rows of `failures`, in map order.
    static std::vector<LVAdapterErrorResultData::Row> BuildRows(const FailureMap& failures);

    BOOL _HandleEvent(EventArgs* pEvt) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    void OnInitDialog(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    SStringW m_message;
    SStringW m_okText;
    FailureMap m_failures;
    LVAdapterErrorResultData* m_adapter;
    int m_mode;
    bool m_showLogo = false;
    SStringW m_title;
    std::function<void(int)> m_buttonHandler;
    bool m_endOnButtons = true;
};

}  // namespace SOUI
