/*
 * Fills a new hive with the keys and values a fresh system holds. KeyTable::GetHive passes the
 * user or the machine seeding function to Hive::Open, whose Setup calls it inside the transaction
 * that marks the hive as created, so contents and mark arrive together. Both functions go through
 * SeedString, whose nested writes join that transaction.
 */
#include "FirstStart.h"

#include "RegText.h"
#include "vl/registry.h"
#include "vl/statefolder.h"

namespace vl::reg {

LONG SeedString(Hive& hive, const std::wstring& path, const std::wstring& name, const std::wstring& text) {
  // Walks down from the root: CreateChild writes the id it made or found back into key, which is
  // then the parent of the next part. For Software\Classes\.htm the parts end at 8, 16 and 21.
  KeyId key = kRootKey;
  std::size_t start = 0;
  while (start < path.size()) {
    auto end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    bool created = false;
    if (LONG e = hive.CreateChild(key, path.substr(start, end - start), L"", &key, &created)) return e;
    start = end + 1;
  }
  if (name.empty() && text.empty() && path.empty()) return ERROR_SUCCESS;
  auto data = RegStringData(text);
  return hive.SetValue(key, name, REG_SZ, data.data(), data.size());
}

void SeedUserHive(Hive& hive) {
  const std::string appData = StateFolder() + "/AppData";
  EnsureFolder(appData);
  SeedString(hive, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", L"AppData", Wide(appData));
  bool created = false;
  KeyId software = 0, classes = 0;
  // Software exists since the SeedString above, so this fetches its id. With Classes present,
  // KeyTable::ClassesRootView finds a user layer.
  hive.CreateChild(kRootKey, L"Software", L"", &software, &created);
  hive.CreateChild(software, L"Classes", L"", &classes, &created);
}

void SeedMachineHive(Hive& hive) {
  SeedString(hive, L"Software\\Microsoft\\Internet Explorer", L"Version", L"8.0.6001.18702");
  SeedString(hive, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP", L"1252");
  static const wchar_t* const kTypes[][2] = {
      {L".htm", L"text/html"},
      {L".html", L"text/html"},
      {L".xhtml", L"application/xhtml+xml"},
      {L".mht", L"message/rfc822"},
      {L".css", L"text/css"},
      {L".js", L"application/x-javascript"},
      {L".xml", L"text/xml"},
      {L".xsl", L"text/xml"},
      {L".txt", L"text/plain"},
      {L".png", L"image/png"},
      {L".gif", L"image/gif"},
      {L".jpg", L"image/jpeg"},
      {L".jpeg", L"image/jpeg"},
      {L".bmp", L"image/bmp"},
      {L".ico", L"image/x-icon"},
      {L".svg", L"image/svg+xml"},
      {L".pdf", L"application/pdf"},
      {L".swf", L"application/x-shockwave-flash"},
      {L".zip", L"application/x-zip-compressed"},
  };
  for (const auto& [ext, type] : kTypes)
    SeedString(hive, std::wstring(L"Software\\Classes\\") + ext, L"Content Type", type);
}

}  // namespace vl::reg
