/*
 * Serves files below the data folder to the browser as a pluggable protocol. Start does the whole
 * job before it returns: it decodes the URL, maps it to a path, loads the file and reports to the
 * sink. Read then hands out the buffer piece by piece, with position_ marking how far it got, and
 * Terminate drops buffer and sink. A file that cannot be loaded is reported as zero bytes, not as
 * an error.
 */
#include "toolbar/PluggableProtocol.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "settings/DataFolder.h"
#include "settings/RegistryValue.h"
#include "vl/winfiles.h"
#include "vl/winsystem.h"

namespace {

constexpr std::size_t kMaxUrlLength = 1024;
constexpr const wchar_t* kScheme = L"vellora:";

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// "%2F" gives 2 * 16 + 15 = 47, a slash. An escape that is cut short or has a non-hex digit is
// copied unchanged.
std::wstring PercentDecode(const std::wstring& url) {
  std::wstring out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == L'+') {
      out += L' ';
    } else if (url[i] == L'%' && i + 2 < url.size() && HexDigit(url[i + 1]) >= 0 && HexDigit(url[i + 2]) >= 0) {
      out += static_cast<wchar_t>(HexDigit(url[i + 1]) * 16 + HexDigit(url[i + 2]));
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}

// Expects one byte per character, as PercentDecode leaves them. E2 82 AC gives 2 << 12 | 2 << 6 |
// 2C, which is 20AC, the euro sign.
std::wstring CombineUtf8(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c >= 0xE0 && c <= 0xEF && i + 2 < text.size()) {
      out += static_cast<wchar_t>((c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F));
      i += 2;
    } else {
      out += c;  // a lead byte without its two followers stays as it is
    }
  }
  return out;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

std::wstring DecodeProtocolUrl(const std::wstring& url) {
  // The limit counts the URL as received, escapes included. The empty result then fails Start's
  // scheme test.
  if (url.size() > kMaxUrlLength) return {};
  return CombineUtf8(PercentDecode(url));
}

// Resolves the segments on a stack: "skin/../img/a.gif" pushes "skin", pops it and ends as
// "img\a.gif" below the folder, while "a/../../b" finds the stack empty at the second ".." and
// gives "". An empty relative path yields the folder itself, which LoadFile turns away as a
// directory.
std::wstring MapProtocolPath(const std::wstring& dataFolder, const std::wstring& relativePath) {
  if (dataFolder.empty() || relativePath.find(L'\0') != std::wstring::npos) return {};
  std::vector<std::wstring> segments;
  std::size_t start = 0;
  while (start <= relativePath.size()) {
    std::size_t end = relativePath.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = relativePath.size();
    std::wstring segment = relativePath.substr(start, end - start);
    if (segment == L"..") {
      if (segments.empty()) return {};  // above the data folder
      segments.pop_back();
    } else if (!segment.empty() && segment != L".") {
      segments.push_back(std::move(segment));
    }
    start = end + 1;
  }
  std::wstring path = dataFolder;
  for (const auto& s : segments) path += L"\\" + s;
  return path;
}

std::wstring FileExtensionOf(const std::wstring& path) {
  std::size_t nameStart = path.find_last_of(L"/\\");
  nameStart = nameStart == std::wstring::npos ? 0 : nameStart + 1;
  std::size_t dot = path.find_last_of(L'.');
  // A dot in a folder name lies before nameStart and does not count: "v1.2/readme" has no
  // extension.
  if (dot == std::wstring::npos || dot <= nameStart) return {};
  return path.substr(dot);
}

HRESULT PluggableProtocol::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return vl::CreateComInstance<PluggableProtocol>(outer, riid, ppv);
}

// Size and position must be cleared with the buffer, because Read relies on them alone to know
// whether there is data to copy.
void PluggableProtocol::FreeData() {
  data_.reset();
  size_ = 0;
  position_ = 0;
}

void PluggableProtocol::LoadFile(const std::wstring& path, std::wstring* mimeType) {
  if (path.empty()) return;
  if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) return;  // also INVALID: all bits set
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD size = GetFileSize(file, nullptr);
  // An empty file, a failed size query or a failed allocation leaves size_ at 0, yet the MIME type
  // is still looked up.
  if (size != 0 && size != 0xFFFFFFFF) {
    data_.reset(new (std::nothrow) std::uint8_t[size]);
    if (data_) {
      DWORD read = 0;
      if (!ReadFile(file, data_.get(), size, &read, nullptr)) read = 0;
      size_ = read;  // a short read serves what was read
    }
  }
  CloseHandle(file);
  const std::wstring extension = FileExtensionOf(path);
  if (!extension.empty())
    *mimeType =
        registry_string<>(extension + L"\\Content Type", HKEY_CLASSES_ROOT, L"", registry_value::kNoSaveOnExit).value();
}

HRESULT PluggableProtocol::Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD, HANDLE_PTR) {
  FreeData();
  sink_ = sink;
  const std::wstring received = url ? url : L"";
  std::wstring decoded = DecodeProtocolUrl(received);
  // S_FALSE refuses a URL of another scheme; one without "//" is accepted but loads and reports
  // nothing.
  if (!StartsWith(decoded, kScheme)) return S_FALSE;
  decoded.erase(0, std::wcslen(kScheme));
  if (!StartsWith(decoded, L"//")) return S_OK;
  std::wstring mimeType;
  LoadFile(MapProtocolPath(DataFolder(L"ConfigData"), decoded.substr(2)), &mimeType);
  if (!sink_) return S_OK;
  // Terminate resets sink_, so a call back into it would otherwise release the sink between two
  // reports.
  ComPtr<IInternetProtocolSink> keep = sink_;  // the sink may call back into us
  keep->ReportProgress(BINDSTATUS_FINDINGRESOURCE, received.c_str());
  keep->ReportProgress(BINDSTATUS_CONNECTING, received.c_str());
  keep->ReportProgress(BINDSTATUS_SENDINGREQUEST, received.c_str());
  keep->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, mimeType.c_str());
  // Copied because a callback may read to the end or terminate, which zeroes size_, while both
  // reports need the same total.
  const ULONG size = size_;
  keep->ReportData(BSCF_FIRSTDATANOTIFICATION, 0, size);
  keep->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, size, size);
  return S_OK;
}

HRESULT PluggableProtocol::Terminate(DWORD) {
  FreeData();
  sink_.reset();
  return S_OK;
}

// With 10 bytes loaded and a count of 4, the calls copy 4, 4 and 2 bytes; the next one frees the
// buffer and returns S_FALSE, as does a first call when nothing was loaded.
HRESULT PluggableProtocol::Read(void* buffer, ULONG count, ULONG* read) {
  if (position_ >= size_) {
    FreeData();
    return S_FALSE;
  }
  // A null buffer is accepted only for a count of 0, which copies nothing.
  if (!buffer && count) return E_POINTER;
  const std::uint32_t n = std::min<std::uint32_t>(count, size_ - position_);
  if (n) std::memcpy(buffer, data_.get() + position_, n);
  position_ += n;
  if (read) *read = n;
  return S_OK;
}
