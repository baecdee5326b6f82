// A fresh state folder for one test: VELLORA_HOME points at a new temporary folder (the machine hive
// lives there too) and the registry's databases are closed again afterwards, then the folder removed.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "vl/registry.h"

namespace vltest {

class TempStateFolder {
 public:
  TempStateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellora-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ::setenv("VELLORA_HOME", path_.c_str(), 1);
    ::unsetenv("VELLORA_MACHINE");
    vl::CloseRegistry();
  }
  ~TempStateFolder() {
    vl::CloseRegistry();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    ::unsetenv("VELLORA_HOME");
  }
  TempStateFolder(const TempStateFolder&) = delete;
  TempStateFolder& operator=(const TempStateFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vltest
