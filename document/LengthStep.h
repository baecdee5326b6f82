// Stepping a CSS font size or length up or down, as the text and width commands do.
#pragma once

#include <string>

// "12px" with +1 gives "13px", "1.5cm" with +1 "1.65cm", "medium" with +1 "large"; "" for an empty
// or undefined size; anything else comes back lower-cased.
std::wstring StepFontSize(const std::wstring& size, int step);
// The same in hundredths for the fractional units; "90%" with +10 gives "100%"; no keyword steps.
std::wstring StepLength(const std::wstring& length, int step);
