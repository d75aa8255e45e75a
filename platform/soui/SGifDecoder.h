#pragma once
// Decodes an animated GIF into Cairo frames (each the whole picture as it shows at that frame)
// with their delays, through gdk-pixbuf. Keeps no shared state: any thread may call it.

#include <string>
#include <string_view>
#include <vector>

#include "SBitmap.h"

namespace SOUI {

// One frame and how long it shows, in milliseconds; -1: the animation stops on it.
struct SGifFrame {
    SBitmapPtr bitmap;
    int delayMs = 0;
};

class SGifDecoder {
public:
    // All frames of `bytes`; false with `error` set when it is no GIF or does not decode.
    static bool Decode(std::string_view bytes, std::vector<SGifFrame>* frames, std::string* error = nullptr);
    // The number of whole images in a GIF stream; 0 when it is no GIF or ends before one.
    static int CountImages(std::string_view bytes);
};

}  // namespace SOUI
