/*
 * Turns document bytes into checked UTF-8 and expands the references in text taken from the parsed
 * tree. DecodeDocumentBytes picks one decoding route, and every route that succeeds ends in
 * CheckXmlCharacters, which reads sequences through ReadUtf8 and tests each code point with
 * IsXmlChar. DecodeReferences applies the same test, so a character refused in raw form cannot
 * come in as a number. No state is kept between calls; a failure returns false with TextError
 * filled, and the output may then be partial.
 */
#include "XmlText.h"

#include <cstdint>

#include "vl/text.h"

namespace vl::xml {
namespace {

void AppendUtf8(std::string* out, char32_t c) { vl::AppendUtf8(*out, c); }

bool IsXmlChar(char32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

// Reads one UTF-8 sequence at text[i]; 0 length when it is malformed, overlong or a surrogate.
std::size_t ReadUtf8(std::string_view text, std::size_t i, char32_t* c) {
  auto b = static_cast<unsigned char>(text[i]);
  std::size_t len;
  char32_t v;
  if (b < 0x80) {
    *c = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    len = 2, v = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, v = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, v = b & 0x07;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    v = (v << 6) | (t & 0x3F);
  }
  // The smallest value each length may carry, indexed by len, which rules out overlong forms: C0
  // 80 gives v = 0, below 0x80, and is refused, while E2 82 AC gives 0x20AC and passes.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *c = v;
  return len;
}

bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::string* out, TextError* error) {
  if (bytes.size() % 2) {
    *error = {bytes.size() - 1, L"The file ends in the middle of a UTF-16 character."};
    return false;
  }
  out->clear();
  out->reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char16_t {
    auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A high surrogate in the last unit has no partner to read and falls to the check below. D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of i skips the low
    // half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      *error = {i, L"The file holds an unpaired UTF-16 surrogate."};
      return false;
    }
    AppendUtf8(out, c);
  }
  return true;
}

// The encoding named by a leading <?xml ... encoding="..."?>, or empty.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  std::size_t end = bytes.find("?>");
  // A declaration whose end is missing or starts past byte 512 counts as none; the empty name then
  // leads to UTF-8.
  if (end == std::string_view::npos || end > 512) return {};
  std::string_view decl = bytes.substr(0, end);
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  at = decl.find_first_of("\"'", at);
  if (at == std::string_view::npos) return {};
  std::size_t close = decl.find(decl[at], at + 1);
  if (close == std::string_view::npos) return {};
  std::string name(decl.substr(at + 1, close - at - 1));
  for (char& ch : name)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return name;
}

// Expects the lower-case name from DeclaredEncoding. An empty name counts as UTF-8, the XML
// default.
bool IsUtf8Name(const std::string& name) {
  return name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii";
}

}  // namespace

bool CheckXmlCharacters(std::string_view utf8, TextError* error) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c;
    std::size_t len = ReadUtf8(utf8, i, &c);
    if (len == 0) {
      *error = {i, L"An invalid character was found in text content."};
      return false;
    }
    if (!IsXmlChar(c)) {
      *error = {i, L"A character that XML does not allow was found."};
      return false;
    }
    i += len;
  }
  return true;
}

bool DecodeDocumentBytes(std::string_view bytes, std::string* utf8, TextError* error) {
  // The signatures are sv literals because two of them contain NUL bytes, at which a plain C
  // string would end. Input shorter than a signature compares unequal.
  auto starts = [&](std::string_view sig) { return bytes.substr(0, sig.size()) == sig; };
  using namespace std::string_view_literals;
  // Marks and UTF-16 signatures come before the declaration, because DeclaredEncoding looks for
  // single-byte text and finds nothing in UTF-16.
  if (starts("\xEF\xBB\xBF"sv)) {
    utf8->assign(bytes.substr(3));
  } else if (starts("\xFF\xFE"sv)) {
    if (!DecodeUtf16(bytes.substr(2), false, utf8, error)) return false;
  } else if (starts("\xFE\xFF"sv)) {
    if (!DecodeUtf16(bytes.substr(2), true, utf8, error)) return false;
  } else if (starts("<\0?\0"sv)) {
    if (!DecodeUtf16(bytes, false, utf8, error)) return false;
  } else if (starts("\0<\0?"sv)) {
    if (!DecodeUtf16(bytes, true, utf8, error)) return false;
  } else {
    std::string name = DeclaredEncoding(bytes);
    if (IsUtf8Name(name) || name == "utf-16" || name == "unicode") {
      // A UTF-16 declaration on single-byte text is what many editors write; read the bytes as they are.
      utf8->assign(bytes);
    } else {
      UINT cp = vl::CodePageFromCharset(name);
      std::wstring wide;
      if (cp == 0 || !vl::CodePageToWide(cp, bytes, &wide)) {
        *error = {0, L"The encoding of the file is not supported, or its bytes do not fit it."};
        return false;
      }
      *utf8 = vl::ToUtf8(wide);
    }
  }
  // Needed after every route: the ones that copy bytes unchanged have tested nothing yet, and
  // UTF-16 can carry NUL or control characters. Offsets from here count bytes of the UTF-8 result,
  // those from DecodeUtf16 input bytes after any byte-order mark.
  return CheckXmlCharacters(*utf8, error);
}

bool DecodeReferences(std::string_view raw, std::string* out, bool forbidLessThan, TextError* error) {
  out->clear();
  out->reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char ch = raw[i];
    if (ch == '<' && forbidLessThan) {
      *error = {i, L"The character '<' cannot be used in an attribute value."};
      return false;
    }
    if (ch != '&') {
      out->push_back(ch);
      continue;
    }
    std::size_t semi = raw.find(';', i + 1);
    // At most 11 characters may stand between '&' and ';', while #x10FFFF takes 8.
    if (semi == std::string_view::npos || semi - i > 12) {
      *error = {i, L"Whitespace or '&' without a reference: a reference must end with ';'."};
      return false;
    }
    std::string_view name = raw.substr(i + 1, semi - i - 1);
    if (name == "lt") out->push_back('<');
    else if (name == "gt") out->push_back('>');
    else if (name == "amp") out->push_back('&');
    else if (name == "apos") out->push_back('\'');
    else if (name == "quot") out->push_back('"');
    else if (name.size() >= 2 && name[0] == '#') {
      bool hex = name[1] == 'x';
      std::string_view digits = name.substr(hex ? 2 : 1);
      char32_t v = 0;
      bool ok = !digits.empty();
      for (char d : digits) {
        int n = (d >= '0' && d <= '9')          ? d - '0'
                : (hex && d >= 'a' && d <= 'f') ? d - 'a' + 10
                : (hex && d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                : -1;
        // Testing v before it is multiplied keeps it within 32 bits, since 0x10FFFF can grow to
        // 0x10FFFFF at most. A value that passes the limit on its last digit, such as &#x110000;,
        // is caught by IsXmlChar after the loop.
        if (n < 0 || v > 0x10FFFF) {
          ok = false;
          break;
        }
        v = v * (hex ? 16 : 10) + static_cast<char32_t>(n);
      }
      if (!ok || !IsXmlChar(v)) {
        *error = {i, L"A character reference names a character that XML does not allow."};
        return false;
      }
      AppendUtf8(out, v);
    } else {
      *error = {i, L"Reference to an undefined entity."};
      return false;
    }
    // Resumes after the ';', so decoded output is not scanned again: &amp;lt; becomes &lt; and not
    // '<'.
    i = semi;
  }
  return true;
}

}  // namespace vl::xml
