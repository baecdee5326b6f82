// The content finders' tuning, read once at start-up from grab.xml and only read afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vl/wintypes.h"

class ExtractionParameters {
 public:
  struct Item {
    std::wstring name;
    LONG value = 0;
    bool operator==(const Item&) const = default;
  };
  using List = std::vector<Item>;

  // The one process-wide object.
  static ExtractionParameters& Instance();

  // 0 when the file's first top-level "config" element was read, -1 otherwise (the object then
  // keeps what it held). A successful load replaces everything held before.
  int Load(const std::wstring& path);

  const List& TagRanks() const { return tagRanks_; }
  const List& TagRanks2() const { return tagRanks2_; }
  const List& IdRanks() const { return idRanks_; }
  const List& ClassRanks() const { return classRanks_; }
  const List& TagChars() const { return tagChars_; }
  // Pieces of class and id names with the weight, in percent, they give an element that carries them.
  const List& NameRanks() const { return nameRanks_; }
  // The named parameter's text; empty when absent.
  std::wstring Param(const std::wstring& name) const;
  // The named parameter read as a decimal number; 0 when absent or not a number.
  double DecimalParam(const std::wstring& name) const;

 private:
  List tagRanks_, tagRanks2_, idRanks_, classRanks_, tagChars_, nameRanks_;
  std::map<std::wstring, std::wstring> params_;

  friend class ExtractionParametersReader;
};

// The name of the fraction of each text credit passed on to the credited element's parent div.
inline constexpr const wchar_t* kTransferToUpper = L"transferToUpper";

// Refinements of the text-score finder. A file without them finds content by the tag scores alone.
// The share of a candidate's text inside links that costs it the same share of its score (times this).
inline constexpr const wchar_t* kLinkDensityPenalty = L"linkDensityPenalty";
// Siblings of the winner that score at least this share of its score are gathered with it.
inline constexpr const wchar_t* kSiblingShare = L"siblingShare";
// How many levels above the winner the parts of a split article are looked for (default 3).
inline constexpr const wchar_t* kSiblingLevels = L"siblingLevels";
// Non-zero: a page where nothing scores has its body as content when the body holds text.
inline constexpr const wchar_t* kFallbackToBody = L"fallbackToBody";
// Elements whose class and id names weigh this much or less (percent) credit none of their text.
inline constexpr const wchar_t* kUnlikelyWeight = L"unlikelyWeight";

// A decimal number read from the start of text as the C library reads one ("0.5", " -2e1x");
// 0 when the text does not start with a number.
double ParseDecimal(const std::wstring& text);
