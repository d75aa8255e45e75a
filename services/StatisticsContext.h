#pragma once
// Where the user is, for statistics: the current module ("function_module") and the place of
// the last caption action ("trigger_position"). One map per process; UI thread only.

#include <map>
#include <string>

class StatisticsContext {
public:
    // The map, made on first use with "function_module" = "other" and "trigger_position" = "title".
    static std::map<std::wstring, std::wstring>& Instance();
    // Tests: back to the two first entries.
    static void ResetForTesting();
};
