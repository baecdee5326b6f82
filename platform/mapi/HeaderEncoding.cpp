// Header encodings; everything written here ends up in a file that other mail programs parse.
#include "HeaderEncoding.h"

#include <algorithm>

namespace vl::mail {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Length of the UTF-8 sequence that starts with c (1 for stray bytes, so splitting never loops).
std::size_t SequenceLength(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// Encoded words of at most 75 characters: 45 raw bytes give 60 base64 characters plus 12 of framing.
// The first word is shorter when `used` characters of its line are taken already.
std::string EncodedWords(std::string_view utf8, std::size_t used) {
  std::size_t room = used + 12 + 8 < 78 ? 78 - used - 12 : 8;
  std::size_t chunk = std::min<std::size_t>(45, room / 4 * 3);
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t kChunk = out.empty() ? chunk : 45;
    std::size_t end = i;
    while (end < utf8.size()) {
      std::size_t n = SequenceLength(static_cast<unsigned char>(utf8[end]));
      if (end + n > utf8.size()) n = utf8.size() - end;
      if (end - i + n > kChunk && end > i) break;
      end += n;
    }
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(utf8.substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

bool IsAttrChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("*'%()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

std::string Base64Lines(std::string_view bytes) {
  std::string encoded = Base64(bytes);
  std::string out;
  out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
  for (std::size_t i = 0; i < encoded.size(); i += 76) {
    out.append(encoded, i, 76);
    out += "\r\n";
  }
  return out;
}

bool IsPlainHeaderText(std::string_view utf8) {
  for (unsigned char c : utf8)
    if (IsControl(c) || c >= 0x80) return false;
  // "=?" could be read back as the start of an encoded word
  return utf8.find("=?") == std::string_view::npos;
}

std::string FlattenControls(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out)
    if (IsControl(static_cast<unsigned char>(c))) c = ' ';
  return out;
}

std::string EncodeHeaderText(std::string_view utf8, std::size_t used) {
  std::string flat = FlattenControls(utf8);
  if (IsPlainHeaderText(flat) && used + flat.size() <= 78) return flat;
  return EncodedWords(flat, used);
}

std::string EncodePhrase(std::string_view utf8) {
  std::string flat = FlattenControls(utf8);
  if (!IsPlainHeaderText(flat) || flat.size() > 60) return EncodedWords(flat, 6);
  std::string out = "\"";
  for (char c : flat) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string EncodeParameter(std::string_view name, std::string_view value) {
  std::string flat = FlattenControls(value);
  std::string_view utf8 = flat;
  // readers decode "=?" even inside quotes, so such a value is percent-encoded as well
  bool plain = utf8.size() <= 60 && utf8.find("=?") == std::string_view::npos;
  for (unsigned char c : utf8)
    if (c >= 0x80 || c == '"' || c == '\\') plain = false;
  if (plain) return std::string(name) + "=\"" + std::string(utf8) + "\"";
  // Percent-encoded, in numbered continuations so that no line grows past the usual 78 characters.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : utf8) {
    if (IsAttrChar(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  constexpr std::size_t kSegment = 54;
  if (encoded.size() <= kSegment) return std::string(name) + "*=UTF-8''" + encoded;
  std::string out;
  std::size_t i = 0;
  for (int n = 0; i < encoded.size(); ++n) {
    std::size_t len = std::min(kSegment, encoded.size() - i);
    // never split a %XX escape
    if (i + len < encoded.size()) {
      if (encoded[i + len - 1] == '%') len -= 1;
      else if (len >= 2 && encoded[i + len - 2] == '%') len -= 2;
    }
    if (n > 0) out += ";\r\n ";
    out += std::string(name) + "*" + std::to_string(n) + "*=" + (n == 0 ? "UTF-8''" : "") + encoded.substr(i, len);
    i += len;
  }
  return out;
}

}  // namespace vl::mail
