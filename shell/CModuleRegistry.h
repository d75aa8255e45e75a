#pragma once
// The five feature pages by module id, and which one is current (null: the home page).
// Made by the main window at its initialisation and kept for the process's life; the pages it
// makes are never deleted before the process ends. UI thread only.

#include <functional>
#include <map>
#include <string>

#include "WinTypes.h"

class IModulePart;
class SDlgMain;

namespace SOUI {
class SCtrlPart;
}

class CModuleRegistry {
public:
    static constexpr int kHomeId = 0;
    static constexpr int kImageCompress = 1;
    static constexpr int kVideoCompress = 2;
    static constexpr int kPdfCompress = 4;
    static constexpr int kPdfToImage = 9;
    static constexpr int kImageToPdf = 10;

    // Makes the page of module `id` on its part window (null when the layout lacks it).
    using ModuleFactory = std::function<IModulePart*(int id, SDlgMain* owner, SOUI::SCtrlPart* partWindow)>;
    // Told the usage name of the module that became current ("" for home).
    using UsageModuleSink = std::function<void(const std::wstring& usageName)>;

    explicit CModuleRegistry(SDlgMain* owner);
    CModuleRegistry(SDlgMain* owner, const ModuleFactory& factory);
    CModuleRegistry(const CModuleRegistry&) = delete;
    CModuleRegistry& operator=(const CModuleRegistry&) = delete;

    // Makes module `id` current, or the home page for 0. False, with nothing changed, when the
    // current page refuses to be left or when `id` has no module. The current page stays
    // registered for the main window's messages until the switch really happens.
    bool SwitchTo(int id);
    // Forgets an agreement of the current page that no switch used.
    void ClearConfirmedSwitch() { confirmedSwitchId = -1; }
    // "首页" for every id without a module.
    static std::wstring ModuleTitle(int id);
    // The part window's name in the main layout ("" for ids without a module).
    static std::wstring PartWindowName(int id);

    // Where the usage name of the current module goes; the statistics install it.
    static void SetUsageModuleSink(UsageModuleSink sink);
    // The real page of module `id`, made by the program's start-up for each page it links;
    // modules without one get the placeholder page.
    using PageMaker = std::function<IModulePart*(SDlgMain* owner, SOUI::SCtrlPart* partWindow)>;
    static void SetModulePageMaker(int id, PageMaker maker);
    // Tests replace the pages the main window's registry makes; an empty one restores them.
    static void SetFactoryForTesting(ModuleFactory factory);

    std::map<int, IModulePart*> parts;
    std::map<int, std::wstring> usageNames;
    IModulePart* current = nullptr;
    SDlgMain* owner;
    int currentId = kHomeId;
    // The current page already agreed to be left for this id (before files were loaded for
    // it); the next SwitchTo consumes it, -1 when none.
    int confirmedSwitchId = -1;

private:
    void Build(const ModuleFactory& factory);
};
