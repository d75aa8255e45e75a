#include "CVVideoOutParam.h"

// Saved in this order.
const SettingsKey<CVVideoOutParam> CVVideoOutParam::kKeys[] = {
    {L"outdir", &CVVideoOutParam::outdir},
    {L"outputType", &CVVideoOutParam::outputType},
    {L"compresslevel", &CVVideoOutParam::compresslevel},
    {L"compresspercent", &CVVideoOutParam::compresspercent},
    {L"OutputFormat", &CVVideoOutParam::OutputFormat},
};

// compresspercent scales the target bit rate and the kept frame rate of new rows: a value the
// slider cannot give (0, negative, above 100) would ask for a negative or a larger-than-source
// rate, so it goes back to the default like the other rows. OutputFormat knows only 0 and 2, which
// no range can say: Load puts anything else back to 2.
const OutParamRange<CVVideoOutParam> CVVideoOutParam::kRanges[] = {
    {L"outputType", &CVVideoOutParam::outputType, kRangeInt32, 0, 0, 1},
    {L"compresslevel", &CVVideoOutParam::compresslevel, kRangeInt32, 1, 0, 2},
    {L"compresspercent", &CVVideoOutParam::compresspercent, kRangeInt32, 60, 10, 100},
    {nullptr, {}, kRangeEnd, 0, 0, 0},
};

CVVideoOutParam::CVVideoOutParam() : outdir(DefaultOutputFolder()) {
    BindModuleSettingsFile(*this, kModuleFolder, kFileName);
}

void CVVideoOutParam::Load() {
    LoadSettingsKeys(*this, kSection, kKeys, kRanges);
    if (OutputFormat != kAlwaysMp4 && OutputFormat != kKeepFormat) OutputFormat = kKeepFormat;
}

void CVVideoOutParam::Save() { SaveSettingsKeys(*this, kSection, kKeys); }

std::wstring CVVideoOutParam::GetVideoModuleDir() { return ModuleSettingsDir(kModuleFolder); }

void CVVideoOutParam::EnsureVideoModuleDir() { EnsureModuleSettingsDir(kModuleFolder); }
