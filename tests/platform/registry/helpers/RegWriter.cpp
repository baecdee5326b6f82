// Writes to the current user's hive from a process of its own, for the multi-process tests.
//   reg_test_writer values KEY PREFIX COUNT   COUNT REG_DWORD values PREFIX-i = i, one write each
//   reg_test_writer churn KEY SIZE            rewrites the REG_BINARY value "blob" for ever: SIZE bytes,
//                                             all equal to a generation number that grows; prints
//                                             "ready" after the first write
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vl/registry.h"

namespace {

std::wstring Wide(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }

HKEY Create(const std::wstring& path) {
  HKEY key = nullptr;
  LONG err = RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (err) {
    std::fprintf(stderr, "create failed: %ld\n", static_cast<long>(err));
    std::exit(1);
  }
  return key;
}

int Values(const std::wstring& path, const std::wstring& prefix, int count) {
  for (int i = 0; i < count; ++i) {
    HKEY key = Create(path);  // open and close each time: several processes race on the key too
    DWORD v = static_cast<DWORD>(i);
    std::wstring name = prefix + L"-" + std::to_wstring(i);
    LONG err = RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
    if (err) {
      std::fprintf(stderr, "write failed: %ld\n", static_cast<long>(err));
      return 1;
    }
  }
  return 0;
}

int Churn(const std::wstring& path, std::size_t size) {
  HKEY key = Create(path);
  std::vector<BYTE> data(size);
  for (unsigned generation = 1;; ++generation) {
    std::fill(data.begin(), data.end(), static_cast<BYTE>(generation % 250 + 1));
    if (RegSetValueEx(key, L"blob", 0, REG_BINARY, data.data(), static_cast<DWORD>(size))) return 1;
    if (generation == 1) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "values") return Values(Wide(argv[2]), Wide(argv[3]), std::atoi(argv[4]));
  if (argc == 4 && std::string(argv[1]) == "churn") return Churn(Wide(argv[2]), std::strtoul(argv[3], nullptr, 10));
  std::fprintf(stderr, "usage: reg_test_writer values KEY PREFIX COUNT | churn KEY SIZE\n");
  return 2;
}
