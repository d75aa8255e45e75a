#pragma once
// Moves of container and stream tags between FFmpeg dictionaries and the engine's wide maps,
// with the code-page rule of tags: read as UTF-8 only when valid UTF-8 with a byte of 0x80 or
// more, else from the OEM code page; written as UTF-8 except into "wav" and "aac" outputs,
// which get the OEM code page. Safe on any thread.

#include <map>
#include <string>

struct AVDictionary;

// Merges `dict` (may be null) into `map` in dictionary order; keys are upper-cased (ASCII).
// With `overwrite` a later value replaces an earlier one, else the first value stays.
void DictToMetadataMap(std::map<std::wstring, std::wstring>& map, const AVDictionary* dict, bool overwrite);
// A new dictionary of the map's pairs in key order, owned by the caller (av_dict_free); null
// for an empty map.
AVDictionary* MetadataMapToDict(const std::map<std::wstring, std::wstring>& map, bool utf8);
// False exactly when the output path's extension is "wav" or "aac" (case counts).
bool UsesUtf8Metadata(const std::wstring& path);
