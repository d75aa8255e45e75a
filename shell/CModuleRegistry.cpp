/*
 * Builds one page per row of a fixed module table and moves the main window between those pages
 * and home. Construction looks up the part windows, then a factory makes each page: the test
 * factory if one is set, else the page maker registered for the id, else the placeholder. Both are
 * process-wide and read only at construction, so they must be set before it. SwitchTo detaches the
 * page being left, attaches and initialises the next, and reports its usage name to the sink.
 */
#include "CModuleRegistry.h"

#include <utility>

#include "CModulePlaceholderPart.h"
#include "IModulePart.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"

namespace {

struct ModuleRow {
    int id;
    const wchar_t* partName;
    const wchar_t* usageName;
    const wchar_t* title;
};

// In the order the pages are built.
constexpr ModuleRow kModules[] = {
    {CModuleRegistry::kVideoCompress, L"part_video", L"Video_compression", L"视频压缩"},
    {CModuleRegistry::kImageCompress, L"part_image", L"Image_compression", L"图片压缩"},
    {CModuleRegistry::kPdfCompress, L"part_pdf", L"PDF_compression", L"PDF压缩"},
    {CModuleRegistry::kPdfToImage, L"part_pdf2image", L"PDF_image", L"PDF转图片"},
    {CModuleRegistry::kImageToPdf, L"part_image2pdf", L"image_PDF", L"图片转PDF"},
};
constexpr const wchar_t* kHomeTitle = L"首页";

// Null for the home id as well as for unknown ids, which is what gives both the fallback title and
// name.
const ModuleRow* FindRow(int id) {
    for (const ModuleRow& row : kModules) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

CModuleRegistry::UsageModuleSink& UsageSink() {
    // A function-local static is built on first use, so a setter may run before main without
    // depending on initialisation order.
    static CModuleRegistry::UsageModuleSink sink;
    return sink;
}

CModuleRegistry::ModuleFactory& TestFactory() {
    static CModuleRegistry::ModuleFactory factory;
    return factory;
}

void TellUsageModule(const std::wstring& name) {
    // Calling an empty std::function throws, so nothing is told until a sink is installed.
    if (UsageSink()) UsageSink()(name);
}

std::map<int, CModuleRegistry::PageMaker>& PageMakers() {
    static std::map<int, CModuleRegistry::PageMaker> makers;
    return makers;
}

// Pages not linked into the program stand as placeholders with the page frame and their title.
IModulePart* MakeShippedModule(int id, SDlgMain* owner, SOUI::SCtrlPart* partWindow) {
    const auto maker = PageMakers().find(id);
    // An entry may hold an empty maker; it counts as none and the placeholder is made.
    if (maker != PageMakers().end() && maker->second) return maker->second(owner, partWindow);
    return new CModulePlaceholderPart(id, owner, partWindow);
}

}  // namespace

CModuleRegistry::CModuleRegistry(SDlgMain* owner) : owner(owner) {
    Build(TestFactory() ? TestFactory() : ModuleFactory(&MakeShippedModule));
}

CModuleRegistry::CModuleRegistry(SDlgMain* owner, const ModuleFactory& factory) : owner(owner) { Build(factory); }

void CModuleRegistry::Build(const ModuleFactory& factory) {
    std::map<int, SOUI::SCtrlPart*> windows;
    for (const ModuleRow& row : kModules) {
        // Without an owner, or without the child in its layout, the window is null and the page is
        // still made.
        windows[row.id] = owner != nullptr ? owner->FindChildByName2<SOUI::SCtrlPart>(row.partName) : nullptr;
    }
    for (const ModuleRow& row : kModules) {
        parts[row.id] = factory(row.id, owner, windows[row.id]);
        usageNames[row.id] = row.usageName;
    }
}

bool CModuleRegistry::SwitchTo(int id) {
    const bool confirmed = confirmedSwitchId == id;
    // Used up whatever the id: after an agreement for 4, SwitchTo(9) asks the page again and the
    // agreement is gone.
    confirmedSwitchId = -1;
    IModulePart* target = nullptr;
    if (id != kHomeId) {
        auto it = parts.find(id);
        // No switch follows, so the current page keeps hearing the main window: a batch running
        // on it still needs its tally and end messages.
        if (it == parts.end() || it->second == nullptr) return false;
        target = it->second;
    }
    if (current != nullptr) {
        // Asked only once the target is known to exist. Switching to the id already current has no
        // shortcut: the page is asked, detached and initialised again.
        if (!confirmed && !current->ConfirmSwitch(ModuleTitle(id))) return false;
        if (owner != nullptr) owner->UnregisterPart(current->partWindow);
    }
    current = nullptr;
    if (id == kHomeId) {
        TellUsageModule(L"");
        currentId = kHomeId;
        return true;
    }
    current = target;
    // A page whose window is missing from the layout is current without a window: it hears
    // nothing through the fan-out and gets no initialisation message.
    if (SOUI::SCtrlPart* window = current->partWindow; window != nullptr) {
        if (owner != nullptr) owner->RegisterPart(window);
        // The handler must be in place before WM_INITDIALOG is sent, or the message would not
        // reach this page.
        window->SetPartHandler(current);
        window->SSendMessage(WM_INITDIALOG, 0, 0);
    }
    auto name = usageNames.find(id);
    TellUsageModule(name != usageNames.end() ? name->second : std::wstring());
    // Set last: going from 1 to 4, code run by the initialisation or the sink still reads
    // currentId 1, while current is already the new page.
    currentId = id;
    // Posted, so it is handled after this switch has set its state. The way home returned earlier
    // and posts nothing.
    if (owner != nullptr && owner->GetHwnd() != nullptr) PostMessageW(owner->GetHwnd(), SDlgMain::kMsgModuleSwitched, 0, 0);
    return true;
}

std::wstring CModuleRegistry::ModuleTitle(int id) {
    const ModuleRow* row = FindRow(id);
    return row != nullptr ? row->title : kHomeTitle;
}

std::wstring CModuleRegistry::PartWindowName(int id) {
    const ModuleRow* row = FindRow(id);
    return row != nullptr ? row->partName : L"";
}

void CModuleRegistry::SetUsageModuleSink(UsageModuleSink sink) { UsageSink() = std::move(sink); }

void CModuleRegistry::SetModulePageMaker(int id, PageMaker maker) { PageMakers()[id] = std::move(maker); }

void CModuleRegistry::SetFactoryForTesting(ModuleFactory factory) { TestFactory() = std::move(factory); }
