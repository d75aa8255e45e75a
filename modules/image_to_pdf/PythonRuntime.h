#pragma once
// Where the interpreter that assembles PDF files and its scripts are, and the environment it
// gets. The interpreter is "pythonmodel64/python" and the scripts are in "pys/", looked for
// beside the program, then in the current folder, then in the data folder's place two levels
// above the program.

#include <string>

struct PythonRuntimePaths {
    std::wstring pythonExePath;  // the interpreter's full path
    std::wstring scriptsDir;     // the folder of "img2pdf.py", without a trailing separator
};

// Once per process: sets PYTHONIOENCODING=UTF-8, PYTHONUNBUFFERED=1, PYTHONSAFEPATH=1 (so a
// script's own folder never shadows a module) and PELLORA_PARENT_PID (this process, which the
// script checks is still its parent) and finds the two paths. Changes the environment:
// call it while no other thread reads the environment (the mission manager's constructor runs
// it on the UI thread before any worker exists). Later calls do nothing.
void InitPythonRuntime();
// The paths found by InitPythonRuntime; empty before it ran.
PythonRuntimePaths GetPythonRuntime();
// The search itself: the first of the three places holding the interpreter (a file) and the
// scripts folder (a folder), each on its own; the third place when neither of the first two has it.
PythonRuntimePaths FindPythonRuntime(const std::wstring& programDir, const std::wstring& currentDir);
