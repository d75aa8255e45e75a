/*
 * Ties the page's parameters to their settings file through two tables: the keys to read and
 * write, and the limits that loading applies. Saving uses the key table alone.
 */
#include "CPDFOutParam.h"

// Saved in this order.
const SettingsKey<CPDFOutParam> CPDFOutParam::kKeys[] = {
    {L"model", &CPDFOutParam::model},
    {L"level", &CPDFOutParam::level},
    {L"ratio", &CPDFOutParam::ratio},
    {L"outputdir", &CPDFOutParam::outputdir},
    {L"outputType", &CPDFOutParam::outputType},
};

// After the type come default, lowest and highest value: a stored level of 7 becomes 1, a ratio of
// 0 becomes 50. The null row ends the table.
const OutParamRange<CPDFOutParam> CPDFOutParam::kRanges[] = {
    {L"model", &CPDFOutParam::model, kRangeInt32, 0, 0, 1},
    {L"level", &CPDFOutParam::level, kRangeInt32, 1, 0, 2},
    {L"ratio", &CPDFOutParam::ratio, kRangeInt32, 50, 1, 100},
    {L"outputType", &CPDFOutParam::outputType, kRangeInt32, 0, 0, 1},
    {nullptr, {}, kRangeEnd, 0, 0, 0},
};

CPDFOutParam::CPDFOutParam() : outputdir(DefaultOutputFolder()) {
    BindModuleSettingsFile(*this, kModuleFolder, kFileName);
}

void CPDFOutParam::Load() { LoadSettingsKeys(*this, kSection, kKeys, kRanges); }

void CPDFOutParam::Save() { SaveSettingsKeys(*this, kSection, kKeys); }

std::wstring CPDFOutParam::GetModuleDir() { return ModuleSettingsDir(kModuleFolder); }

void CPDFOutParam::EnsureModuleDir() { EnsureModuleSettingsDir(kModuleFolder); }
