// The user's outbox: one .eml file per message handed over, written whole or not at all.
#pragma once

#include <filesystem>
#include <string>

namespace vl::mail {

class Outbox {
 public:
  explicit Outbox(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Writes the rendered message under a new name; the path written, or empty on failure.
  std::filesystem::path Store(const std::string& rendered) const;
  // Copies a file beside the stored message (for a composer that reads it after the caller has
  // deleted its own copy); the copy's path, or empty on failure.
  std::filesystem::path KeepAttachment(const std::filesystem::path& message, const std::filesystem::path& file,
                                       const std::string& content) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace vl::mail
