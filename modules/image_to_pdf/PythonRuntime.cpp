/*
 * Locates the interpreter and the script folder and sets the environment variables that child
 * processes inherit. InitPythonRuntime gives the program's folder and the current folder to
 * FindPythonRuntime and keeps the answer in one process-wide state. GetPythonRuntime returns a
 * copy of it under the same mutex, so callers hold no reference into shared data.
 */
#include "PythonRuntime.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "PathParts.h"
#include "ProgramFolders.h"
#include "SystemInfo.h"
#include "TextConvert.h"

namespace {

struct RuntimeState {
    std::mutex mutex;
    bool initialised = false;
    PythonRuntimePaths paths;
};

RuntimeState& State() {
    static RuntimeState state;
    return state;
}

bool IsFile(const std::wstring& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(ToUtf8(path), ec);
}

bool IsFolder(const std::wstring& path) {
    std::error_code ec;
    return std::filesystem::is_directory(ToUtf8(path), ec);
}

// A lone "/" is kept, so the root folder does not turn into an empty, unknown one.
std::wstring WithoutTrailingSeparator(std::wstring folder) {
    while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
    return folder;
}

}  // namespace

PythonRuntimePaths FindPythonRuntime(const std::wstring& programDir, const std::wstring& currentDir) {
    const std::wstring program = WithoutTrailingSeparator(programDir);
    const std::wstring current = WithoutTrailingSeparator(currentDir);
    const std::wstring places[] = {program, current, program + L"/../../" + kDataFolderName};
    PythonRuntimePaths paths;
    // The third place is the starting value and is not checked, so the returned paths may not
    // exist.
    paths.pythonExePath = places[2] + L"/pythonmodel64/python";
    paths.scriptsDir = places[2] + L"/pys";
    // Runs from the current folder back to the program's, so a hit beside the program overwrites
    // an earlier one and wins.
    for (int i = 1; i >= 0; --i) {
        // An unknown folder is skipped; otherwise the search would look in "/pythonmodel64" and
        // "/pys" at the root.
        if (places[i].empty()) continue;
        if (IsFile(places[i] + L"/pythonmodel64/python")) paths.pythonExePath = places[i] + L"/pythonmodel64/python";
        if (IsFolder(places[i] + L"/pys")) paths.scriptsDir = places[i] + L"/pys";
    }
    return paths;
}

void InitPythonRuntime() {
    auto& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.initialised) return;
    ::setenv("PYTHONIOENCODING", "UTF-8", 1);
    ::setenv("PYTHONUNBUFFERED", "1", 1);
    ::setenv("PYTHONSAFEPATH", "1", 1);
    // The script checks it still has this parent once it is tied to it.
    ::setenv("PELLORA_PARENT_PID", std::to_string(::getpid()).c_str(), 1);
    std::wstring exe;
    const std::wstring programDir = GetProgramFilePath(exe) ? GetDirOfPathStd(exe) : std::wstring();
    std::error_code ec;
    const std::wstring currentDir = FromUtf8(std::filesystem::current_path(ec).string());
    state.paths = FindPythonRuntime(programDir, ec ? std::wstring() : currentDir);
    state.initialised = true;
}

PythonRuntimePaths GetPythonRuntime() {
    auto& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.paths;
}
