/*
 * Renders a message as the text of a mail file: the headers, a text part, then one part for each
 * attachment. Render puts these together from the helpers above it and takes date, Message-ID and
 * boundary from the caller, so the same input gives the same text within one time zone. Display
 * names, subject and file names pass through the header encoders. Addresses are written as they
 * are and must have been checked before.
 */
#include "MimeMessage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "HeaderEncoding.h"

namespace vl::mail {
namespace {

std::string FormatMailbox(const Mailbox& m) {
  if (m.name.empty()) return m.address;
  return EncodePhrase(m.name) + " <" + m.address + ">";
}

// "To: a, b, c" folded after commas so that lines stay short.
std::string AddressHeader(const char* name, const std::vector<Mailbox>& boxes) {
  std::string out = std::string(name) + ": ";
  std::size_t lineLength = out.size();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    std::string item = FormatMailbox(boxes[i]);
    if (i > 0) {
      out += ",";
      // The 2 stands for the comma and the space. After "To: " and a 40-character address the line
      // holds 44; another 40 would make 86, so it folds. The space added next then starts the new
      // line, which marks it as a continuation.
      if (lineLength + item.size() + 2 > 78) {
        out += "\r\n";
        lineLength = 0;
      }
      out += " ";
      lineLength += 2;
    }
    out += item;
    // An encoded display name can contain folds of its own, so only the text after its last
    // newline counts towards the current line.
    std::size_t nl = item.rfind('\n');
    lineLength = nl == std::string::npos ? lineLength + item.size() : item.size() - nl - 1;
  }
  return out + "\r\n";
}

// Day and month names come from fixed tables because mail dates are in English whatever the
// locale.
std::string RfcDate(std::time_t t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  localtime_r(&t, &tm);
  long offset = tm.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  // The sign is split off first, or both hours and minutes would come out negative: an offset of
  // -210 minutes prints as "-0330".
  if (offset < 0) offset = -offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 60,
                offset % 60);
  return buf;
}

// Decides whether the body can be sent unencoded. Non-ASCII bytes, NULs or a line of more than 900
// characters rule that out; the mail format allows 998 in a line.
bool IsSevenBitText(const std::string& text) {
  std::size_t line = 0;
  for (unsigned char c : text) {
    if (c >= 0x80 || c == 0) return false;
    line = c == '\n' ? 0 : line + 1;
    if (line > 900) return false;
  }
  return true;
}

// Body text with every line ended by CRLF, as the message format wants.
std::string WithCrlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 40);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // A CR LF pair counts as one line end, so its LF is skipped: "a\r\nb\rc" becomes
      // "a\r\nb\r\nc\r\n".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  // An empty body stays empty and gains no blank line.
  if (!out.empty() && !out.ends_with("\r\n")) out += "\r\n";
  return out;
}

std::string TextPart(const std::string& text) {
  std::string out = "Content-Type: text/plain; charset=UTF-8\r\n";
  if (IsSevenBitText(text)) return out + "Content-Transfer-Encoding: 7bit\r\n\r\n" + WithCrlf(text);
  // Line ends are converted before encoding, since nothing can correct them inside base64.
  return out + "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(WithCrlf(text));
}

// The file name is written twice because some mail programs read "name" and others "filename".
// EncodeParameter turns line breaks in it into spaces, so it cannot add headers.
std::string AttachmentPart(const Attachment& a) {
  std::string out = "Content-Type: " + a.mimeType + ";\r\n " + EncodeParameter("name", a.fileName) + "\r\n";
  out += "Content-Disposition: attachment;\r\n " + EncodeParameter("filename", a.fileName) + "\r\n";
  out += "Content-Transfer-Encoding: base64\r\n\r\n";
  return out + Base64Lines(a.content);
}

}  // namespace

// The Bcc list is part of the text, so the result is not fit to be delivered to recipients
// unchanged. The boundary goes between quotes unescaped and must not contain any.
std::string MimeMessage::Render(std::time_t date, const std::string& messageId, const std::string& boundary) const {
  std::string out;
  out += AddressHeader("From", {from});
  if (!to.empty()) out += AddressHeader("To", to);
  if (!cc.empty()) out += AddressHeader("Cc", cc);
  if (!bcc.empty()) out += AddressHeader("Bcc", bcc);
  // 9 is the length of "Subject: ", so a plain subject of up to 69 characters stays on one line of
  // 78.
  if (!subject.empty()) out += "Subject: " + EncodeHeaderText(subject, 9) + "\r\n";
  out += "Date: " + RfcDate(date) + "\r\n";
  out += "Message-ID: <" + messageId + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  // Mail programs open a message marked so as a draft to be sent, which is what the outbox holds.
  out += "X-Unsent: 1\r\n";
  out += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n\r\n";
  out += "This is a multi-part message in MIME format.\r\n";
  // The CRLF before each "--" belongs to the delimiter, not to the part before it. Only the
  // closing delimiter has "--" at its end as well.
  out += "\r\n--" + boundary + "\r\n" + TextPart(text);
  for (const Attachment& a : attachments) out += "\r\n--" + boundary + "\r\n" + AttachmentPart(a);
  out += "\r\n--" + boundary + "--\r\n";
  return out;
}

// Gives 32 hex digits from two 64-bit numbers. Each thread has its own generator, so no lock is
// needed.
std::string MimeMessage::MakeUniqueToken() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                static_cast<unsigned long long>(rng()));
  return buf;
}

std::string MimeMessage::MimeTypeFor(const std::string& path) {
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.find_last_of("/\\");
  // A dot in a folder name is no extension: in "/a.b/file" the dot at 2 comes before the slash at
  // 4.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
  std::string ext = path.substr(dot + 1);
  // The parameter is unsigned char because tolower is undefined for negative values, which plain
  // char can give for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html"}, {"htm", "text/html"},  {"mht", "message/rfc822"},  {"txt", "text/plain"},
      {"css", "text/css"},   {"xml", "text/xml"},   {"pdf", "application/pdf"}, {"png", "image/png"},
      {"gif", "image/gif"},  {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}};
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

}  // namespace vl::mail
