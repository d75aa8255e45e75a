/*
 * Carries tags between FFmpeg dictionaries and wide string maps. Reading picks the decoding for
 * each value by its own bytes, so one dictionary may mix encodings. Writing uses one encoding for
 * the whole dictionary, chosen by the caller, and UsesUtf8Metadata gives that choice from the
 * output path.
 */
#include "MetadataMap.h"

extern "C" {
#include <libavutil/dict.h>
}

#include "MediaText.h"

namespace {

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::wstring DecodeTagValue(const std::string& value) { return IsUtf8(value) ? Utf8ToWide(value) : OemToWide(value); }

}  // namespace

void DictToMetadataMap(std::map<std::wstring, std::wstring>& map, const AVDictionary* dict, bool overwrite) {
    if (dict == nullptr) return;
    const AVDictionaryEntry* entry = nullptr;
    // With the empty key and AV_DICT_IGNORE_SUFFIX each entry matches, and passing the last entry
    // back moves on to the next.
    while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        // "title" and "TITLE" fall on one map key here, so `overwrite` decides which value stays.
        std::wstring key = Utf8ToWide(UpperAscii(entry->key ? entry->key : ""));
        std::wstring value = DecodeTagValue(entry->value ? entry->value : "");
        if (overwrite) map.insert_or_assign(std::move(key), std::move(value));
        else map.emplace(std::move(key), std::move(value));
    }
}

AVDictionary* MetadataMapToDict(const std::map<std::wstring, std::wstring>& map, bool utf8) {
    AVDictionary* dict = nullptr;
    for (const auto& [key, value] : map) {
        const std::string k = utf8 ? WideToUtf8(key) : WideToOem(key);
        const std::string v = utf8 ? WideToUtf8(value) : WideToOem(value);
        av_dict_set(&dict, k.c_str(), v.c_str(), 0);
    }
    return dict;
}

bool UsesUtf8Metadata(const std::wstring& path) {
    const std::wstring extension = GetExtensionW(path);
    return extension != L"wav" && extension != L"aac";
}
