/*
 * Files each name of a comma-separated format list under itself, so repeats collapse.
 */
#include "MediaFileInfo.h"

#include "MediaText.h"

void MediaFileInfo::AddFormatNames(const char* utf8NameList) {
    if (utf8NameList == nullptr) return;
    for (const std::wstring& name : SplitWide(Utf8ToWide(utf8NameList), L",")) formatNames.insert_or_assign(name, name);
}
