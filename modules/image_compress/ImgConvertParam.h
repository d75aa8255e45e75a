#pragma once
// The parameters of one image conversion, copied by value into each task.

#include <cstdint>

#include "MissionOutputFolder.h"
#include "SString.h"

struct ImgConvertParam {
    ImgConvertParam();

    // outputDir, plus the product-named sub-folder when createSubFolder is set; no trailing
    // separator is added.
    SStringW GetOutputDir() const;

    SStringW formatName = L"JPG";  // upper-case output format name handed to the converter
    int formatId = 32;             // its id in the image format table
    SStringW dpiLabel;             // label of the density choice
    int dpi = -1;                  // -1 keeps the image's density
    int width = -1;                // pixel size; both must be set to be used
    int height = -1;
    int percent = 100;             // scale when no pixel size is set
    int quality = 100;
    // Wanted output size in bytes, 0 = none. Unsigned: the panel allows up to 4095 MB.
    uint32_t targetSize = 0;
    SStringW outputDir;            // chosen output folder
    int outputDirType = 2;         // 2 into outputDir, 1 beside the source
    bool createSubFolder = true;
    bool switchOffOption = true;   // the converter's SetOption(false) after reading
};
