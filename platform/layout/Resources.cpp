/*
 * Turns the references found in a page into bytes and image sizes. ResolveUrl joins a reference to
 * its base, LocalPath maps the result to a file name, and ReadFileBytes or DataUrlBytes fetches
 * content up to a byte limit. NormalizeImports rewrites sheet text, and ProbeImageSize reads
 * dimensions from the header bytes without decoding pixels. The functions share no state; failure
 * shows as nullopt or, for LocalPath, an empty string, which ReadFileBytes in turn answers with
 * nullopt.
 */
#include "Resources.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "vl/url.h"

namespace vl::layout {

// A character that cannot belong to a scheme ends the search, so the colon in "img/a:b" does not
// count, while "http:" does.
static bool HasScheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ':') return i > 1;  // "c:" drive letters are not schemes
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

std::string ResolveUrl(std::string_view base, std::string_view ref) {
  if (ref.empty() || HasScheme(ref) || base.empty()) return std::string(ref);
  // For a file base, "/site/a.html" with "img/b.png" gives "/site/img/b.png". An absolute
  // reference replaces the folder, because that is how path append works; ".." segments stay as
  // written.
  return HasScheme(base) ? vl::CombineUrl(base, ref) : std::filesystem::path(base).parent_path().append(ref).string();
}

std::string LocalPath(std::string_view url) {
  std::string_view u = url.substr(0, url.find_first_of("?#"));
  if (u.rfind("file://", 0) == 0) {
    u.remove_prefix(7);
    if (!u.empty() && u[0] != '/') u = u.substr(u.find('/') == std::string_view::npos ? u.size() : u.find('/'));
    return vl::UnescapeUrl(u);
  }
  // Other schemes have no local file. Plain paths fall through and are returned without
  // unescaping.
  if (HasScheme(u)) return {};
  return std::string(u);
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Allocates the whole limit up front, then shrinks to what was read. A longer file is cut at
  // maxBytes without any signal, and an empty file gives an empty string, not nullopt.
  std::string data(maxBytes, '\0');
  in.read(data.data(), static_cast<std::streamsize>(maxBytes));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

// Turns @import "a.css" into @import url("a.css"); imports already in url() form are left alone.
std::string NormalizeImports(std::string css) {
  for (std::size_t at = css.find("@import"); at != std::string::npos; at = css.find("@import", at + 7)) {
    std::size_t q = at + 7;
    while (q < css.size() && std::isspace(static_cast<unsigned char>(css[q]))) ++q;
    if (q >= css.size() || (css[q] != '"' && css[q] != '\'')) continue;
    const auto close = css.find(css[q], q + 1);
    if (close == std::string::npos) break;
    // The later position goes first, so that q still points at the opening quote for the second
    // insert.
    css.insert(close + 1, ")");
    css.insert(q, "url(");
  }
  return css;
}

// Going through unsigned char keeps bytes above 0x7F from turning negative. Neither this nor the
// readers built on it check bounds, so callers test the size first.
static unsigned Byte(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
static unsigned Be16(std::string_view b, std::size_t i) { return Byte(b, i) << 8 | Byte(b, i + 1); }
static unsigned Le16(std::string_view b, std::size_t i) { return Byte(b, i + 1) << 8 | Byte(b, i); }
static unsigned Be32(std::string_view b, std::size_t i) { return Be16(b, i) << 16 | Be16(b, i + 2); }
static unsigned Le32(std::string_view b, std::size_t i) { return Le16(b, i + 2) << 16 | Le16(b, i); }

static std::optional<LayoutSize> Sized(unsigned w, unsigned h) {
  // The upper limit also guarantees that the casts to int below cannot overflow.
  if (w == 0 || h == 0 || w > 100000 || h > 100000) return std::nullopt;
  return LayoutSize{static_cast<int>(w), static_cast<int>(h)};
}

static std::optional<LayoutSize> JpegSize(std::string_view b) {
  // Starts past the two-byte start marker and hops from segment to segment. The loop condition
  // covers the furthest read, at i + 8.
  std::size_t i = 2;
  while (i + 9 < b.size()) {
    if (Byte(b, i) != 0xFF) return std::nullopt;
    const unsigned marker = Byte(b, i + 1);
    // Extra 0xFF bytes may pad the space before a marker, so step over one and look again.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // Frame headers carry the size. C4, C8 and CC lie in the same range but are not frame headers.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    // Height is stored before width.
    if (sof) return Sized(Be16(b, i + 7), Be16(b, i + 5));
    const unsigned length = Be16(b, i + 2);
    if (length < 2) return std::nullopt;
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
    // leads to 20.
    i += 2 + length;
  }
  return std::nullopt;
}

std::optional<LayoutSize> ProbeImageSize(std::string_view b) {
  if (b.size() >= 24 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n") return Sized(Be32(b, 16), Be32(b, 20));
  if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
    return Sized(Le16(b, 6), Le16(b, 8));
  if (b.size() >= 4 && Byte(b, 0) == 0xFF && Byte(b, 1) == 0xD8) return JpegSize(b);
  if (b.size() >= 26 && b.substr(0, 2) == "BM") {
    // A negative height marks rows stored top down, so -480 means 480. Negating as long long keeps
    // the lowest int from overflowing.
    const auto h = static_cast<int>(Le32(b, 22));
    return Sized(Le32(b, 18), static_cast<unsigned>(h < 0 ? -static_cast<long long>(h) : h));
  }
  if (b.size() >= 30 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") {
    // The low 14 bits hold the size; the top two are a scaling hint.
    if (b.substr(12, 4) == "VP8 ") return Sized(Le16(b, 26) & 0x3FFF, Le16(b, 28) & 0x3FFF);
    if (b.substr(12, 4) == "VP8L") {
      // Two 14-bit fields packed together, each one less than the real size: a stored 399 means
      // 400.
      const unsigned bits = Le32(b, 21);
      return Sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (b.substr(12, 4) == "VP8X")
      return Sized((Byte(b, 24) | Byte(b, 25) << 8 | Byte(b, 26) << 16) + 1,
                   (Byte(b, 27) | Byte(b, 28) << 8 | Byte(b, 29) << 16) + 1);
  }
  return std::nullopt;
}

std::optional<std::string> DataUrlBytes(std::string_view url, std::size_t maxBytes) {
  if (url.size() < 5) return std::nullopt;
  for (std::size_t i = 0; i < 5; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != "data:"[i]) return std::nullopt;
  const std::size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string meta(url.substr(5, comma - 5));
  for (char& c : meta) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string_view body = url.substr(comma + 1);
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  // percent escapes first, as browsers decode the URL before its base64
  std::string text;
  // Bounds the work on huge URLs. Base64 needs four characters for three bytes, so twice the limit
  // leaves slack for padding and line breaks.
  for (std::size_t i = 0; i < body.size() && text.size() < maxBytes * 2 + 8; ++i) {
    // A percent sign without two hex digits after it is kept as it stands.
    if (body[i] == '%' && i + 2 < body.size() && hex(body[i + 1]) >= 0 && hex(body[i + 2]) >= 0) {
      text += static_cast<char>(hex(body[i + 1]) * 16 + hex(body[i + 2]));
      i += 2;
    } else {
      text += body[i];
    }
  }
  if (meta.size() < 7 || meta.compare(meta.size() - 7, 7, ";base64") != 0) {
    if (text.size() > maxBytes) text.resize(maxBytes);
    return text;
  }
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (out.size() >= maxBytes) break;
    const int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                  : c >= 'a' && c <= 'z' ? c - 'a' + 26
                  : c >= '0' && c <= '9' ? c - '0' + 52
                  : c == '+' || c == '-' ? 62
                  : c == '/' || c == '_' ? 63
                                         : -1;
    if (v < 0) continue;  // padding and white space
    // Old bits may run off the top of the unsigned buffer, as only the lowest "bits" bits are
    // still needed. For "TW", 19 and 22 make 1238; shifted right by 4 that is 77, "M", with four
    // bits left over.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // Fewer than eight leftover bits are dropped, so "TQ==" gives the single byte "M".
  return out;
}

}  // namespace vl::layout

namespace vl {
std::optional<LayoutSize> ImageSizeFromBytes(std::string_view bytes) { return layout::ProbeImageSize(bytes); }
}  // namespace vl
