#pragma once
// The number fields of the image parameter panel as values: what a step button or typed text
// stores, what the edit then shows and which step buttons are enabled, and the target size in
// bytes behind a number and its unit. Pure; the panel writes the outcome into its widgets.

#include <cstdint>
#include <string>

struct NumberFieldOutcome {
    bool store = false;       // the value goes into the settings
    int value = 0;            // what is stored
    bool rewrite = false;     // the edit's text becomes `text`
    std::wstring text;
    bool upEnabled = true;
    bool downEnabled = true;
};

// The leading integer of an edit's text ("12abc" 12, no digits 0).
int NumberFieldValue(const std::wstring& text);

// An up (+1) or down (-1) click on a field of 1..max: outside that range nothing is stored and
// the text stays, so a down click at 1 never stores 0.
NumberFieldOutcome StepNumberField(const std::wstring& text, int delta, int max);
// Typed text: the value is clamped into 1..max and stored; a clamped value rewrites the text.
NumberFieldOutcome TypeNumberField(const std::wstring& text, int max);

// The largest target size in MB, and in KB (the edit's six figures).
inline constexpr int kMaxTargetMegabytes = 4095;
inline constexpr int kMaxTargetKilobytes = 999999;

struct TargetSizeOutcome {
    uint32_t bytes = 0;     // stored unsigned: 2048 MB and more stay positive
    bool rewrite = false;   // the edit's text becomes "4095"
    std::wstring text;
};
// `unit` 0 KB (capped at 999999), other MB (capped at 4095); a negative number becomes 0. A
// capped number rewrites the text.
TargetSizeOutcome TypeTargetSize(const std::wstring& text, int unit);

struct TargetSizeDisplay {
    std::wstring text;
    int unit = 0;  // 0 KB, 1 MB
};
// Below 1024 KB in KB, else in MB, each rounded to a whole number.
TargetSizeDisplay ShowTargetSize(uint32_t bytes);
