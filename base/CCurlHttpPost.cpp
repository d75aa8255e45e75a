#include "CCurlHttpPost.h"

bool CCurlHttpPost::SetMethodOptions() {
    if (!SetOption(CURLOPT_POST, "CURLOPT_POST", 1L)) return false;
    if (!SetOption(CURLOPT_POSTFIELDS, "CURLOPT_POSTFIELDS", m_body.c_str())) return false;
    // The length is given, so a body holding a NUL byte is sent whole.
    return SetOption(CURLOPT_POSTFIELDSIZE_LARGE, "CURLOPT_POSTFIELDSIZE_LARGE",
                     static_cast<curl_off_t>(m_body.size()));
}
