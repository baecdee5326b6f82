/*
 * Reduces a caller's address text to a bare address, or refuses it whole instead of repairing it.
 */
#include "MailAddress.h"

namespace vl::mail {
namespace {

bool IsAddressChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("<>()[]\\,;:\"").find(static_cast<char>(c)) == std::string_view::npos;
}

// Only s is folded to upper case, so the prefix must be given in upper case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> NormalizeAddress(std::string_view text) {
  if (StartsWithNoCase(text, "SMTP:")) text.remove_prefix(5);
  std::size_t at = text.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) return std::nullopt;
  // The first and last '@' must be the same one, so "a@b@c" is refused.
  if (text.find('@') != at) return std::nullopt;
  // This runs after the prefix is dropped, so "SMTP:-a@b" is refused too.
  if (text.front() == '-' || text.front() == '.' || text.back() == '.') return std::nullopt;
  for (unsigned char c : text)
    if (!IsAddressChar(c)) return std::nullopt;
  return std::string(text);
}

}  // namespace vl::mail
