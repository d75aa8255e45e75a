#include "MissionOutputFolder.h"

#include "GlobalSetting.h"
#include "OutputNaming.h"
#include "PathParts.h"
#include "PathSep.h"

std::wstring PrepareMissionOutputFolder(const std::wstring& outputDir, int outputType, const std::wstring& sourcePath) {
    std::wstring folder = outputType == 0 ? GetDirOfPathStd(sourcePath) : outputDir;
    if (folder.size() > 1 && folder.back() == kPathSep) folder.pop_back();
    if (folder.empty() || folder.front() != kPathSep) return std::wstring();
    if (folder.back() != kPathSep) folder += kPathSep;
    if (GlobalSetting::Instance().doneCreatDir) folder += std::wstring(kProductSubFolder) + kPathSep;
    if (!CreateDirTreeStd(folder)) return std::wstring();
    return folder;
}
