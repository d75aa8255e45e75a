#pragma once
// Tells the driver at once when an allocation of any library in this process fails: under the
// worker's address-space cap that is the true reason a page cannot be drawn, whichever decoder
// asked, and a library that aborts on it would otherwise end the worker without a word. A block
// larger than the picture being drawn can need (PictureBound) is refused here, and told too.

namespace memorywatch {

// Records go to `channel` from now on: one 'M' record at the first failed allocation, one 'T' at
// the first refused one.
void Report(int channel);

}  // namespace memorywatch
