/*
 * Two tables drive loading and saving: kKeys ties each key to its member, and kRanges gives the
 * numbers their default and bounds. A new setting needs a row in kKeys to be kept, and a number
 * needs one in kRanges to be checked.
 */
#include "CPDF2ImageOutParam.h"

// Saved in this order.
const SettingsKey<CPDF2ImageOutParam> CPDF2ImageOutParam::kKeys[] = {
    {L"picfmt", &CPDF2ImageOutParam::picfmt},
    {L"outputdpi", &CPDF2ImageOutParam::outputdpi},
    {L"islongpic", &CPDF2ImageOutParam::islongpic},
    {L"longpicdirection", &CPDF2ImageOutParam::longpicdirection},
    {L"outputdir", &CPDF2ImageOutParam::outputdir},
    {L"outputType", &CPDF2ImageOutParam::outputType},
};

// Resolutions span what the page offers, 48 to 384; a value it does not list but within them stays.
const OutParamRange<CPDF2ImageOutParam> CPDF2ImageOutParam::kRanges[] = {
    {L"picfmt", &CPDF2ImageOutParam::picfmt, kRangeInt32, 0, 0, 2},
    {L"outputdpi", &CPDF2ImageOutParam::outputdpi, kRangeInt32, 192, 48, 384},
    {L"islongpic", &CPDF2ImageOutParam::islongpic, kRangeInt32, 0, 0, 1},
    {L"longpicdirection", &CPDF2ImageOutParam::longpicdirection, kRangeInt32, 2, 1, 2},
    {L"outputType", &CPDF2ImageOutParam::outputType, kRangeInt32, 0, 0, 1},
    {nullptr, {}, kRangeEnd, 0, 0, 0},
};

// The member initialisers already give a usable set of values before the file is bound; the
// defaults in kRanges repeat them and must change with them.
CPDF2ImageOutParam::CPDF2ImageOutParam() : outputdir(DefaultOutputFolder()) {
    BindModuleSettingsFile(*this, kModuleFolder, kFileName);
}

// A stored outputdpi of 600 lies above 384 and becomes 192, while 150 stays.
void CPDF2ImageOutParam::Load() { LoadSettingsKeys(*this, kSection, kKeys, kRanges); }

void CPDF2ImageOutParam::Save() { SaveSettingsKeys(*this, kSection, kKeys); }

std::wstring CPDF2ImageOutParam::GetModuleDir() { return ModuleSettingsDir(kModuleFolder); }

void CPDF2ImageOutParam::EnsureModuleDir() { EnsureModuleSettingsDir(kModuleFolder); }
