// UTF-8 and UTF-16 at the edges. Wide strings hold one code point per element.
#include "vl/text.h"

namespace vl {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsScalar(char32_t c) { return c <= 0x10FFFF && !IsSurrogate(c); }

// Length of the sequence a lead byte starts and the allowed range of its second byte.
struct Lead {
  // Counts the lead byte itself; 0 marks a byte that cannot start a sequence.
  int length;
  unsigned char low, high;
};

// 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which take one
// byte. The test for 0xED must precede the range that contains it, or encoded surrogates would
// pass.
Lead LeadOf(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  // A second byte below 0xA0 would encode a value under U+0800, which has a shorter form; 0xF0 has
  // the same rule at 0x90.
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};  // no encoded surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  return {0, 0, 0};
}

}  // namespace

// Surrogates and values above U+10FFFF are replaced, so what is appended is always well-formed.
void AppendUtf8(std::string& out, char32_t c) {
  if (!IsScalar(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC comes out as E2 82 AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf8(std::string& out, std::wstring_view wide) {
  out.reserve(out.size() + wide.size());
  for (wchar_t c : wide) AppendUtf8(out, static_cast<char32_t>(c));
}

// Each maximal ill-formed subsequence becomes one U+FFFD, as browsers decode.
std::wstring FromUtf8(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  std::size_t i = 0, n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    Lead lead = LeadOf(b);
    if (lead.length == 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4.
    char32_t c = b & (0xFF >> (lead.length + 1));
    int taken = 1;
    while (taken < lead.length && i + taken < n) {
      auto t = static_cast<unsigned char>(s[i + taken]);
      // Only the second byte has a narrowed range; later ones may be any continuation byte.
      unsigned char low = taken == 1 ? lead.low : 0x80, high = taken == 1 ? lead.high : 0xBF;
      if (t < low || t > high) break;
      c = (c << 6) | (t & 0x3F);
      ++taken;
    }
    // The byte that broke the sequence is not counted in taken, so it is read again as a possible
    // start: E2 82 41 gives U+FFFD and then "A". Input that ends early also gives one U+FFFD.
    out.push_back(taken == lead.length ? static_cast<wchar_t>(c) : kReplacement);
    i += taken;
  }
  return out;
}

std::string ToUtf8(std::wstring_view wide) {
  std::string out;
  AppendUtf8(out, wide);
  return out;
}

// Agrees with ToUtf16: two units above U+FFFF, one for the rest, including values above U+10FFFF,
// which are written there as a single U+FFFD.
std::size_t Utf16Length(std::wstring_view wide) {
  std::size_t n = wide.size();
  for (wchar_t c : wide)
    if (static_cast<char32_t>(c) > 0xFFFF && static_cast<char32_t>(c) <= 0x10FFFF) ++n;
  return n;
}

std::u16string ToUtf16(std::wstring_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    auto c = static_cast<char32_t>(w);
    if (c > 0x10FFFF) {
      out.push_back(kReplacement);
    } else if (c > 0xFFFF) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower bits 0x200 give the pair D83D DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      // A surrogate element passes through unchanged here, unlike in AppendUtf8.
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::wstring FromUtf16(std::u16string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    // The bound is tested before the next unit is read. A surrogate without its partner falls to
    // the other branch and becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00)));
      ++i;
    } else {
      out.push_back(IsSurrogate(u) ? kReplacement : static_cast<wchar_t>(u));
    }
  }
  return out;
}

}  // namespace vl
