// A mail message with attachments, written in the standard MIME form (.eml) mail readers open.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace vl::mail {

struct Mailbox {
  std::string name;     // display name, UTF-8, may be empty
  std::string address;  // a plain address (see NormalizeAddress)
};

struct Attachment {
  std::string fileName;  // the name the recipient sees, UTF-8
  std::string mimeType;  // "text/html", ...
  std::string content;   // the file's bytes
};

class MimeMessage {
 public:
  Mailbox from;
  std::vector<Mailbox> to, cc, bcc;
  std::string subject;  // UTF-8; control characters are written as spaces
  std::string text;     // UTF-8 body text
  std::vector<Attachment> attachments;

  // The whole message with CRLF line ends. `messageId` and `boundary` are given so that output is
  // reproducible; MakeUniqueToken makes suitable ones.
  std::string Render(std::time_t date, const std::string& messageId, const std::string& boundary) const;

  // A token that is unique enough for a Message-ID or a part boundary.
  static std::string MakeUniqueToken();
  // The media type for a file name by its extension; application/octet-stream when unknown.
  static std::string MimeTypeFor(const std::string& path);
};

}  // namespace vl::mail
