#pragma once
// The output-folder check a PDF page's controller runs before it queues anything for the
// custom output folder: the folder (with the product sub-folder when doneCreatDir is on) is
// created and probed, the user may take a recommended folder instead, and a folder other than
// the configured one is written back and announced with 1232. UI thread (the prompts are modal).

#include <cstdint>
#include <functional>
#include <string>

// The folder to use for `folder`, or empty text when the start is abandoned.
using OutputFolderCheck = std::function<std::wstring(const std::wstring& folder)>;

// CheckOutputDirectory with a 100 MiB floor, "PelloraRODiver" as the recommended folder's name
// and the program's prompts.
OutputFolderCheck ProgramOutputFolderCheck();
// The same with another floor of free bytes.
OutputFolderCheck ProgramOutputFolderCheck(uint64_t minFreeBytes);

// True when the start may go on. With `outputType` 0 nothing is checked. Otherwise `outputDir`
// may be replaced by the folder the check chose (with a trailing separator), and then 1232 is
// posted to the main window with wParam the doneCreatDir flag.
bool PrepareStartOutputFolder(std::wstring& outputDir, int outputType, const OutputFolderCheck& check);
