// Turns a caller's Simple MAPI message into a MIME message, checking every record on the way.
#pragma once

#include <filesystem>
#include <vector>

#include "MimeMessage.h"
#include "vl/mapi.h"

namespace vl::mail {

struct BuiltMessage {
  ULONG result = SUCCESS_SUCCESS;  // a MAPI code; the rest is valid only on success
  MimeMessage message;
  std::vector<std::filesystem::path> files;  // the attachments' local paths, in order
};

BuiltMessage BuildMessage(const MapiMessage& in);

// The sender used when the caller names none: the login name at this host.
Mailbox DefaultSender();

}  // namespace vl::mail
