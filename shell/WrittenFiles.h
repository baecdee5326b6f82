// Files a toolbar command writes into the state folder (printouts, previews, snapshots, mail, notes):
// a snapshot before, the new and changed files after, so that each one can be named on standard error.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace shell {

class WrittenFiles {
 public:
  explicit WrittenFiles(std::string folder);
  // The files created or changed since the last call (or since construction), in path order.
  std::vector<std::string> Since();

 private:
  using Stamp = std::pair<std::filesystem::file_time_type, std::uintmax_t>;
  std::map<std::string, Stamp> Scan() const;

  std::string folder_;
  std::map<std::string, Stamp> seen_;
};

}  // namespace shell
