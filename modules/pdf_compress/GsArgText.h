#pragma once
// Making file names safe inside Ghostscript arguments. Ghostscript reads meaning into parts of
// a name: a leading '-' or '@' is a switch or an argument file, a leading '%' or '|' a device
// or a pipe, '%' in an output name a page template, ':' in a permitted path a list separator,
// and '\' and parentheses in a PostScript string. All text here is UTF-8 bytes.

#include <string>

// A file operand Ghostscript takes as a plain name: an absolute path unchanged, anything else
// behind "./" so that no leading character is read as a switch, device or pipe.
std::string GsFileOperand(const std::string& path);

// "-sOutputFile=" names are page templates: every '%' is doubled.
std::string EscapeOutputTemplate(const std::string& path);

// The body of a PostScript string literal holding the bytes: '(', ')' and '\' are escaped with
// '\', control characters and DEL become octal escapes (a raw CR or CRLF would read back as
// LF); other bytes, UTF-8 included, stand as they are.
std::string EscapePsString(const std::string& bytes);

// The pattern of "--permit-file-read=" that admits exactly the path, as far as Ghostscript's
// patterns allow: its list separator ':' becomes the one-segment wildcard '*'.
std::string PermitReadPattern(const std::string& path);
