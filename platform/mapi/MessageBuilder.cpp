/*
 * Converts the caller's C records into a MIME message that owns its data, including the full
 * content of each attachment. BuildMessage checks the arrays, settles the sender, then adds
 * recipients and attachments. The first bad record stops the work, and its MAPI code ends up in
 * the result, so callers must check that before using the rest.
 */
#include "MessageBuilder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "MailAddress.h"
#include "MailEnvironment.h"

namespace vl::mail {
namespace {

std::string Text(LPCSTR s) { return s ? AnsiToUtf8(s) : std::string(); }

// The address of a record: lpszAddress, or the name when only that is given.
std::optional<Mailbox> ToMailbox(const MapiRecipDesc& r) {
  LPCSTR raw = r.lpszAddress && *r.lpszAddress ? r.lpszAddress : r.lpszName;
  if (!raw) return std::nullopt;
  std::optional<std::string> address = NormalizeAddress(raw);
  if (!address) return std::nullopt;
  Mailbox m{Text(r.lpszName), *address};
  if (m.name == m.address || m.name == raw) m.name.clear();  // a name that only repeats the address
  return m;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream data;
  data << in.rdbuf();
  // An empty file sets the fail state on data, not on in, so it comes back as empty content and
  // not as an error.
  if (in.bad()) return std::nullopt;
  return std::move(data).str();
}

// Order within each list is kept. A recipient class other than To, Cc or Bcc fails the whole
// message.
ULONG AddRecipients(const MapiMessage& in, MimeMessage* out) {
  for (ULONG i = 0; i < in.nRecipCount; ++i) {
    const MapiRecipDesc& r = in.lpRecips[i];
    std::vector<Mailbox>* list = r.ulRecipClass == MAPI_TO    ? &out->to
                                 : r.ulRecipClass == MAPI_CC  ? &out->cc
                                 : r.ulRecipClass == MAPI_BCC ? &out->bcc
                                                              : nullptr;
    if (!list) return MAPI_E_BAD_RECIPTYPE;
    std::optional<Mailbox> m = ToMailbox(r);
    if (!m) return MAPI_E_UNKNOWN_RECIPIENT;
    list->push_back(std::move(*m));
  }
  return SUCCESS_SUCCESS;
}

ULONG AddAttachments(const MapiMessage& in, BuiltMessage* out) {
  for (ULONG i = 0; i < in.nFileCount; ++i) {
    const MapiFileDesc& f = in.lpFiles[i];
    if (!f.lpszPathName || !*f.lpszPathName) return MAPI_E_ATTACHMENT_NOT_FOUND;
    std::filesystem::path path = LocalPath(f.lpszPathName);
    std::error_code ec;
    // The error_code form does not throw; a missing path and a folder both end up here.
    if (!std::filesystem::is_regular_file(path, ec)) return MAPI_E_ATTACHMENT_NOT_FOUND;
    std::optional<std::string> content = ReadFile(path);
    if (!content) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
    std::string name = Text(f.lpszFileName);
    if (name.empty()) name = path.filename().string();
    // The type comes from the path, not from the name shown: "x.tmp" presented as "report.pdf" is
    // still application/octet-stream.
    out->message.attachments.push_back({name, MimeMessage::MimeTypeFor(path.string()), std::move(*content)});
    out->files.push_back(path);
  }
  return SUCCESS_SUCCESS;
}

}  // namespace

Mailbox DefaultSender() {
  std::string user = "user";
  if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name) user = pw->pw_name;
  // Passing one byte less keeps the last zero in place, so a cut-off host name is still
  // terminated.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || !*host) std::snprintf(host, sizeof host, "localhost");
  // A login or host name that NormalizeAddress refuses, for example one with a space, falls back
  // to user@localhost.
  std::optional<std::string> address = NormalizeAddress(user + "@" + host);
  return Mailbox{"", address ? *address : "user@localhost"};
}

BuiltMessage BuildMessage(const MapiMessage& in) {
  BuiltMessage out;
  // A count without its array is refused here, because the loops below index the arrays without a
  // check.
  if ((in.nRecipCount && !in.lpRecips) || (in.nFileCount && !in.lpFiles)) {
    out.result = MAPI_E_INVALID_MESSAGE;
    return out;
  }
  out.message.subject = Text(in.lpszSubject);
  out.message.text = Text(in.lpszNoteText);
  out.message.from = DefaultSender();
  // An originator record without name and address (the caller had no sender) means the default one.
  const MapiRecipDesc* orig = in.lpOriginator;
  bool blank = orig && (!orig->lpszAddress || !*orig->lpszAddress) && (!orig->lpszName || !*orig->lpszName);
  if (orig && !blank) {
    // A sender that was given but cannot be used is an error; it is not replaced by the default
    // one.
    std::optional<Mailbox> from = ToMailbox(*in.lpOriginator);
    if (!from) {
      out.result = MAPI_E_UNKNOWN_RECIPIENT;
      return out;
    }
    out.message.from = *from;
  }
  out.result = AddRecipients(in, &out.message);
  if (out.result == SUCCESS_SUCCESS) out.result = AddAttachments(in, &out);
  return out;
}

}  // namespace vl::mail
