#pragma once
// Percent coding of URLs and form bodies at the program's network edge. Byte strings in and out;
// no state, safe on any thread.

#include <map>
#include <string>

// Percent-encodes `text`: letters, digits and "*-._" stay; space is "%20", '+' "%2B", every other
// byte "%XX" (upper-case hex). With keepReserved, "&/:=?" and existing "%XX" escapes stay too.
std::string UrlEncode(const std::string& text, bool keepReserved);

// Decodes '+' and "%XX" escapes, except escapes of characters that may stand in a URL unescaped,
// which stay as they are; "%2B" becomes a space like a bare '+'. Broken escapes stay unchanged.
std::string UrlDecode(const std::string& text);

// The form in which a request URL is sent: UTF-8 (text that is not UTF-8 is read as the ANSI code
// page), percent-encoded, with the URL's separators and its existing escapes left as they are.
// A bare '+' and a space become "%20".
std::string NormalizeUrl(const std::string& url);

// An application/x-www-form-urlencoded body: "key=value" pairs in key order joined by '&', keys and
// values percent-encoded so that no '&' or '=' in them can make extra fields.
std::string BuildFormBody(const std::map<std::string, std::string>& fields);
