#pragma once
// How the engine names the files it opens to FFmpeg: absolute, and only through the "file"
// protocol, so a name with ':' is no protocol and a playlist inside a media file reaches no
// other URL. Safe on any thread.

#include <string>

// FFmpeg's "protocol_whitelist" value for every file the engine opens.
constexpr const char* kLocalFileProtocols = "file";

// `path` made absolute against the working folder; unchanged when that fails.
std::string LocalFileUrl(const std::string& path);
