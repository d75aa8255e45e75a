#pragma once
// What the advertisement UI object tells its owner (the bottom bar). UI thread only.

class CBLLAdvertiseUI;

class IBLLAdvertiseUI {
public:
    // Before a click of the advertisement page goes to the library.
    virtual void OnBeforeAdClick(CBLLAdvertiseUI* ui) = 0;

protected:
    ~IBLLAdvertiseUI() = default;
};
