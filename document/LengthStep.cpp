/*
 * Steps a CSS size or length up or down and returns it as text in the same unit. Points and pixels
 * move by whole units, other units by a proportion, and font size keywords along a list; the two
 * public functions differ in how large the proportion is and how they treat percentages.
 */
#include "document/LengthStep.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "document/ElementUtils.h"
#include "vl/text.h"

namespace {

struct UnitLists {
  // No unit here is the ending of another, so at most one matches a given text. The keywords must
  // stay in ascending order, since a step moves by index.
  std::vector<std::wstring> absolute{L"cm", L"mm", L"in", L"pt", L"pc", L"px"};
  std::vector<std::wstring> relative{L"em", L"%", L"ex"};
  std::vector<std::wstring> keywords{L"xx-small", L"x-small", L"small", L"medium", L"large", L"x-large", L"xx-large"};
};

const UnitLists& Units() {
  static const UnitLists kLists;
  return kLists;
}

bool EndsWith(const std::wstring& s, const std::wstring& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::wstring Printf(const char* format, double value) {
  // The first call only measures. Its count leaves out the terminator, hence the extra character
  // that is trimmed off again below.
  int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0) return L"";
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, value);
  text.resize(static_cast<std::size_t>(n));
  return std::wstring(text.begin(), text.end());
}

// The leading integer plus step, at least 0. Page values can be any size: kept within int.
std::wstring SteppedInteger(const std::wstring& number, int step) {
  long long v = std::wcstoll(number.c_str(), nullptr, 10);
  // Clamping before the addition keeps it from overflowing. "12" with step -20 ends at 0.
  v = std::clamp<long long>(v, LLONG_MIN / 2, LLONG_MAX / 2) + step;
  v = std::clamp<long long>(v, 0, INT_MAX);
  return std::to_wstring(v);
}

std::wstring SteppedFraction(const std::wstring& number, double m) {
  double f = std::wcstod(number.c_str(), nullptr);
  // Dividing on the way down makes equal steps undo each other, apart from rounding: 2 becomes
  // 2.20 with m 0.1, and 2.00 again with -0.1. The divisor is at least 1 here.
  double v = m > 0 ? f * (1 + m) : f / (1 - m);
  return Printf("%.2f", std::max(v, 0.0));
}

std::wstring NumberBefore(const std::wstring& s, const std::wstring& unit) {
  return s.substr(0, s.size() - unit.size());
}

// The shared part of both steppers: absolute units, then relative ones. False when s has no unit.
bool StepWithUnit(const std::wstring& s, int step, double m, std::wstring* out) {
  for (const std::wstring& unit : Units().absolute) {
    if (!EndsWith(s, unit)) continue;
    std::wstring number = NumberBefore(s, unit);
    bool whole = unit == L"pt" || unit == L"px";
    *out = (whole ? SteppedInteger(number, step) : SteppedFraction(number, m)) + unit;
    return true;
  }
  for (const std::wstring& unit : Units().relative) {
    if (!EndsWith(s, unit)) continue;
    *out = SteppedFraction(NumberBefore(s, unit), m) + unit;
    return true;
  }
  return false;
}

}  // namespace

std::wstring StepFontSize(const std::wstring& size, int step) {
  if (size.empty() || size == kUndefined) return L"";
  std::wstring s = vl::ToLowerAscii(size);
  std::wstring out;
  // One step is a tenth: "1em" becomes "1.10em", while "12pt" becomes "13pt".
  if (StepWithUnit(s, step, step / 10.0, &out)) return out;
  const auto& keywords = Units().keywords;
  auto it = std::find(keywords.begin(), keywords.end(), s);
  if (it == keywords.end()) return s;
  long long index = (it - keywords.begin()) + static_cast<long long>(step);
  // Steps past either end stay there, so "xx-large" plus 1 is unchanged.
  index = std::clamp<long long>(index, 0, static_cast<long long>(keywords.size()) - 1);
  return keywords[static_cast<std::size_t>(index)];
}

std::wstring StepLength(const std::wstring& length, int step) {
  if (length.empty() || length == kUndefined) return L"";
  std::wstring s = vl::ToLowerAscii(length);
  // Must come before StepWithUnit, which would scale the percentage: here "50%" plus 1 is "51%".
  if (EndsWith(s, L"%")) return SteppedInteger(NumberBefore(s, L"%"), step) + L"%";
  std::wstring out;
  if (StepWithUnit(s, step, step / 100.0, &out)) return out;
  return s;
}
