// The desktop's mail composer (xdg-email), opened with the message's fields and attachments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "MimeMessage.h"

namespace vl::mail {

class MailComposer {
 public:
  // The composer program when there is a desktop (DISPLAY or WAYLAND_DISPLAY) and it is on PATH.
  static std::filesystem::path Find();

  // The argument vector for the composer (program name first).
  static std::vector<std::string> Arguments(const MimeMessage& message,
                                            const std::vector<std::filesystem::path>& attachments);

  // Starts the program with that vector (no shell in between) and does not wait for it.
  static bool Start(const std::filesystem::path& program, const std::vector<std::string>& args);
};

}  // namespace vl::mail
