/*
 * Asks the output-folder questions in a modal tip box and turns the box's end code into each
 * method's answer; RunTip builds the box with one text per line.
 */
#include "SUIShareCustom.h"

#include <initializer_list>

#include "CDlgModalStack.h"
#include "SDlgTipChina.h"

namespace {

// The texts are shown as written: they are not in the translation tables.
INT_PTR RunTip(const wchar_t* okText, const wchar_t* cancelText, std::initializer_list<std::wstring> lines) {
    SOUI::SDlgTipChina tip(L"提示", okText, cancelText);
    for (const std::wstring& line : lines) tip.AddText(line.c_str());
    return tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
}

}  // namespace

SUIShareCustom& SUIShareCustom::Instance() {
    static SUIShareCustom instance;
    return instance;
}

bool SUIShareCustom::AskUseRecommendedDir(const std::wstring& folder) {
    return RunTip(L"更换到推荐目录", L"取消", {L"当前路径下无法创建文件，推荐导出至", folder}) == 1;
}

// The meaning of 1 depends on `folder`. Without a folder, OK gives 0 (go on) and anything else 1
// (cancel). With one, OK gives 1 (change to it), code 8 gives -1, and the rest 0.
int SUIShareCustom::AskLowSpace(const std::wstring& folder) {
    if (folder.empty()) {
        return RunTip(L"继续处理", L"取消处理", {L"输出目录剩余空间不足，继续处理可能导", L"致部分任务失败"}) == 1 ? 0 : 1;
    }
    const INT_PTR code =
        RunTip(L"更换到推荐目录", L"继续处理", {L"输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至", folder});
    if (code == 8) return -1;
    return code == 1 ? 1 : 0;
}

void SUIShareCustom::TellCannotWrite(const std::wstring& folder) {
    (void)RunTip(L"确定", L"", {L"当前路径下无法创建文件，请更换输出目录", folder});
}
