/*
 * Converts between UTF-8 and wide strings by appending to the caller's string, so text already in
 * it stays. Broken input never stops the decoder: it writes one U+FFFD for the byte it rejects and
 * tries again at the very next byte.
 */
#include "Utf8.h"

#include "vl/text.h"

namespace vl::html {

void AppendUtf8ToWide(std::string_view in, std::wstring* out) {
  // Never more characters than bytes: write in place, then cut to what was written.
  const std::size_t start = out->size();
  out->resize(start + in.size());
  wchar_t* w = out->data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const unsigned char* end = p + in.size();
  while (p < end) {
    unsigned c = *p;
    if (c < 0x80) {
      *w++ = static_cast<wchar_t>(c);
      ++p;
      continue;
    }
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || c > 0xF4 || end - p < len) {
      *w++ = 0xFFFD;
      ++p;
      continue;
    }
    unsigned v = c & (0x7F >> len);
    bool ok = true;
    for (int i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      v = (v << 6) | (p[i] & 0x3F);
    }
    // The smallest value each sequence length may carry, so overlong forms are refused. C0 80
    // decodes to 0, below 0x80, and its two bytes become two U+FFFD.
    static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      *w++ = 0xFFFD;
      ++p;
      continue;
    }
    *w++ = static_cast<wchar_t>(v);
    p += len;
  }
  out->resize(static_cast<std::size_t>(w - out->data()));
}

void AppendWideToUtf8(std::wstring_view in, std::string* out) { vl::AppendUtf8(*out, in); }

}  // namespace vl::html
