#pragma once
// Tells the driver at once when an allocation of any library in this process fails: under the
// worker's address-space cap that is the true reason a page cannot be drawn, whichever decoder
// asked, and a library that aborts on it would otherwise end the worker without a word.

namespace memorywatch {

// Records go to `channel` from now on: one 'M' record at the first failed allocation.
void Report(int channel);

}  // namespace memorywatch
