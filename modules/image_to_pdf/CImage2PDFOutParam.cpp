/*
 * Ties the page's options to their ini file through two tables: kKeys pairs each stored name with
 * its member for loading and saving, kRanges holds the limits that loading applies to the numbers.
 */
#include "CImage2PDFOutParam.h"

// Saved in this order.
const SettingsKey<CImage2PDFOutParam> CImage2PDFOutParam::kKeys[] = {
    {L"iscompressimage", &CImage2PDFOutParam::iscompressimage},
    {L"isuniformwidth", &CImage2PDFOutParam::isuniformwidth},
    {L"isoutputsinglepdf", &CImage2PDFOutParam::isoutputsinglepdf},
    {L"outputdir", &CImage2PDFOutParam::outputdir},
    {L"outputType", &CImage2PDFOutParam::outputType},
};

// outputdir has no row because it is text; the kRangeEnd row closes the table. A stored outputType
// of 2 lies outside 0 to 1, so Load puts it back to 0.
const OutParamRange<CImage2PDFOutParam> CImage2PDFOutParam::kRanges[] = {
    {L"iscompressimage", &CImage2PDFOutParam::iscompressimage, kRangeInt32, 0, 0, 1},
    {L"isuniformwidth", &CImage2PDFOutParam::isuniformwidth, kRangeInt32, 0, 0, 1},
    {L"isoutputsinglepdf", &CImage2PDFOutParam::isoutputsinglepdf, kRangeInt32, 0, 0, 1},
    {L"outputType", &CImage2PDFOutParam::outputType, kRangeInt32, 0, 0, 1},
    {nullptr, {}, kRangeEnd, 0, 0, 0},
};

// Saved values arrive only with Load.
CImage2PDFOutParam::CImage2PDFOutParam() : outputdir(DefaultOutputFolder()) {
    BindModuleSettingsFile(*this, kModuleFolder, kFileName);
}

void CImage2PDFOutParam::Load() { LoadSettingsKeys(*this, kSection, kKeys, kRanges); }

void CImage2PDFOutParam::Save() { SaveSettingsKeys(*this, kSection, kKeys); }

std::wstring CImage2PDFOutParam::GetModuleDir() { return ModuleSettingsDir(kModuleFolder); }

void CImage2PDFOutParam::EnsureModuleDir() { EnsureModuleSettingsDir(kModuleFolder); }
