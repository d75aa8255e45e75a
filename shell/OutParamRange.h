#pragma once
// Range tables for feature settings: after loading, every numeric field that lies outside its
// row's range is reset to the row's default.
// A table is a constant array of rows ended by a row of type kRangeEnd. A row names its field by
// member pointer, so a row can only name a field of the settings class and of the type it holds.

#include <cstdint>
#include <variant>

enum RangeFieldType : int32_t {
    kRangeInt32 = 0,
    kRangeInt64 = 1,
    kRangeDouble = 2,
    kRangeFloat = 3,
    kRangeEnd = 4,
};

template <class Settings>
struct OutParamRange {
    using Field = std::variant<std::monostate, int32_t Settings::*, int64_t Settings::*, double Settings::*,
                               float Settings::*>;

    const wchar_t* key;  // the INI key: tells the reader of a table which setting a row is
    Field field;
    int32_t type;  // RangeFieldType
    double def;
    double min;
    double max;
};

namespace out_param_range_detail {

// The field's value in double; the default goes back truncated toward zero (integers) or
// narrowed (float). Comparisons are made in double, so a NaN stays.
template <class Settings, class T>
void ClampField(Settings& settings, const typename OutParamRange<Settings>::Field& field,
                const OutParamRange<Settings>& row) {
    const auto* member = std::get_if<T Settings::*>(&field);
    if (!member || !*member) return;
    T& value = settings.**member;
    const double asDouble = static_cast<double>(value);
    if (row.min > asDouble || asDouble > row.max) value = static_cast<T>(row.def);
}

}  // namespace out_param_range_detail

// Walks the table until its end row and resets each out-of-range field to its row's default.
// A row whose type is unknown, or does not match its field, is skipped.
template <class Settings>
void ClampOutParamRanges(const OutParamRange<Settings>* table, Settings& settings) {
    using namespace out_param_range_detail;
    for (const OutParamRange<Settings>* row = table; row && row->type != kRangeEnd; ++row) {
        switch (row->type) {
            case kRangeInt32: ClampField<Settings, int32_t>(settings, row->field, *row); break;
            case kRangeInt64: ClampField<Settings, int64_t>(settings, row->field, *row); break;
            case kRangeDouble: ClampField<Settings, double>(settings, row->field, *row); break;
            case kRangeFloat: ClampField<Settings, float>(settings, row->field, *row); break;
            default: break;
        }
    }
}
