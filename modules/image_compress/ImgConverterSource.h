#pragma once
// Where the image tasks get their converters: the image-conversion library, or a fake that a
// test installs. Any thread may make converters; installing happens before tasks run.

#include <functional>
#include <memory>

#include "ImgConvert.h"

struct ImgConverterDeleter {
    void operator()(ImageConverter* converter) const;
};
using ImgConverterPtr = std::unique_ptr<ImageConverter, ImgConverterDeleter>;

// A converter from the installed source (CrceateImgConvert unless a test replaced it).
ImgConverterPtr MakeImgConverter();

// Tests: converters come from `make` and are freed with delete. An empty function restores
// the library.
void SetImgConverterSourceForTesting(std::function<ImageConverter*()> make);
