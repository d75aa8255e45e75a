#pragma once
// The screen's horizontal logical DPI x 100 / 96, computed once at start-up; the web view
// widget converts between its pixels and the page's with it. UI thread.

// 100 until start-up computes it.
int ScreenScalePercent();
// Start-up: from the DPI of the screen's device context (signed integer division).
void ComputeScreenScalePercent();
// Tests set their own value; 0 or less goes back to 100.
void SetScreenScalePercentForTesting(int percent);
