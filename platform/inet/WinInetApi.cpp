// The exported WinINet-style entry points: argument checks, handle look-up, then the handle objects.
#include <string>

#include "HandleTable.h"
#include "LastError.h"
#include "RequestHandle.h"
#include "vl/text.h"
#include "vl/wininet.h"

using vl::inet::Connection;
using vl::inet::HandleKind;
using vl::inet::HandleTable;
using vl::inet::InternetHandle;
using vl::inet::ProxySettings;
using vl::inet::RequestHandle;
using vl::inet::Session;

namespace {

std::string Narrow(const wchar_t* s) { return s ? vl::ToUtf8(s) : std::string(); }

template <typename T>
T Failed(DWORD error, T value) {
  SetLastError(error);
  return value;
}

// The handle of the given kind, or null with the last error set.
std::shared_ptr<InternetHandle> Lookup(HINTERNET h, HandleKind kind) {
  auto handle = HandleTable::Instance().Find(h);
  if (!handle) return Failed(ERROR_INVALID_HANDLE, nullptr);
  // The callers' static_cast to RequestHandle relies on this check.
  if (handle->Kind() != kind) return Failed(ERROR_INTERNET_INCORRECT_HANDLE_TYPE, nullptr);
  return handle;
}

// If the parent refuses the child, the new table entry is taken back, so a failed call leaves no
// handle behind. The INTERNET_STATUS_HANDLE_CREATED notice is issued before the function returns,
// so a callback may see the handle before the caller does.
HINTERNET Register(const std::shared_ptr<InternetHandle>& parent, const std::shared_ptr<InternetHandle>& child) {
  HINTERNET id = HandleTable::Instance().Add(child);
  if (!parent->AddChild(child)) {
    HandleTable::Instance().Remove(id);
    return Failed<HINTERNET>(ERROR_INVALID_HANDLE, nullptr);
  }
  child->NotifyResult(INTERNET_STATUS_HANDLE_CREATED, reinterpret_cast<DWORD_PTR>(id), 0);
  SetLastError(0);
  return id;
}

// Expects an array ended by a null pointer. {"text/html", "text/plain"} gives "Accept: text/html,
// text/plain"; a null or empty array gives an empty string, so no header is added.
std::string AcceptHeader(const wchar_t** types) {
  std::string list;
  for (; types && *types; ++types) list += (list.empty() ? "" : ", ") + Narrow(*types);
  return list.empty() ? list : "Accept: " + list;
}

}  // namespace

HINTERNET InternetOpen(const wchar_t* lpszAgent, DWORD dwAccessType, const wchar_t* lpszProxy,
                       const wchar_t* lpszProxyBypass, DWORD dwFlags) {
  ProxySettings proxy;
  // Each access type settles the proxy: PRECONFIG takes it from the environment, DIRECT leaves it
  // as constructed and PROXY needs a non-empty name; other values are refused.
  switch (dwAccessType) {
    case INTERNET_OPEN_TYPE_PRECONFIG:
      proxy = ProxySettings::FromEnvironment();
      break;
    case INTERNET_OPEN_TYPE_DIRECT:
      break;
    case INTERNET_OPEN_TYPE_PROXY:
      if (!lpszProxy || !*lpszProxy) return Failed<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
      proxy = ProxySettings::FromArguments(Narrow(lpszProxy), Narrow(lpszProxyBypass));
      break;
    default:
      return Failed<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
  }
  // A session has no parent, so it goes into the table directly and not through Register. The
  // async flag set here is what RequestHandle reads for each request below this session.
  auto session = std::make_shared<Session>(Narrow(lpszAgent), std::move(proxy), (dwFlags & INTERNET_FLAG_ASYNC) != 0);
  HINTERNET id = HandleTable::Instance().Add(session);
  SetLastError(0);
  return id;
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET hInternet, INTERNET_STATUS_CALLBACK cb) {
  auto handle = HandleTable::Instance().Find(hInternet);
  // The error value differs from null, which a caller could take for a handle that had no callback
  // before.
  if (!handle) return Failed(ERROR_INVALID_HANDLE, INTERNET_INVALID_STATUS_CALLBACK);
  return handle->SetCallback(cb);
}

HINTERNET InternetConnect(HINTERNET hInternet, const wchar_t* lpszServerName, INTERNET_PORT nServerPort,
                          const wchar_t* lpszUserName, const wchar_t* lpszPassword, DWORD dwService, DWORD,
                          DWORD_PTR dwContext) {
  auto session = Lookup(hInternet, HandleKind::Session);
  if (!session) return nullptr;
  if (dwService != INTERNET_SERVICE_HTTP) return Failed<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
  std::string server = Narrow(lpszServerName);
  // A name with characters no host name has would otherwise reach libcurl's URL parser.
  if (server.empty() || server.find_first_of("/?#@ \t\r\n") != std::string::npos)
    return Failed<HINTERNET>(ERROR_INTERNET_INVALID_URL, nullptr);
  // Port 0 is passed on as it is; RequestHandle::Url turns it into the scheme's default, as the
  // scheme is known only with the request's flags.
  auto connection = std::make_shared<Connection>(session, dwContext, std::move(server), nServerPort,
                                                 Narrow(lpszUserName), Narrow(lpszPassword));
  return Register(session, connection);
}

HINTERNET HttpOpenRequest(HINTERNET hConnect, const wchar_t* lpszVerb, const wchar_t* lpszObjectName, const wchar_t*,
                          const wchar_t* lpszReferrer, const wchar_t** lplpszAcceptTypes, DWORD dwFlags,
                          DWORD_PTR dwContext) {
  auto connection = Lookup(hConnect, HandleKind::Connection);
  if (!connection) return nullptr;
  // A null or empty verb means GET. White space is refused below because the verb goes into the
  // request line, where it would split the line.
  std::string verb = lpszVerb && *lpszVerb ? Narrow(lpszVerb) : "GET";
  if (verb.find_first_of(" \t\r\n") != std::string::npos) return Failed<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
  std::string headers = AcceptHeader(lplpszAcceptTypes);
  // Lines are joined with CRLF, which BuildTransfer splits again; when there is no Accept line,
  // the Referer starts the block without one.
  if (lpszReferrer && *lpszReferrer) headers += (headers.empty() ? "" : "\r\n") + ("Referer: " + Narrow(lpszReferrer));
  auto request = std::make_shared<RequestHandle>(connection, dwContext, std::move(verb), Narrow(lpszObjectName),
                                                 dwFlags, std::move(headers));
  return Register(connection, request);
}

BOOL HttpSendRequest(HINTERNET hRequest, const wchar_t* lpszHeaders, DWORD dwHeadersLength, void* lpOptional,
                     DWORD dwOptionalLength) {
  auto handle = Lookup(hRequest, HandleKind::Request);
  if (!handle) return FALSE;
  std::string headers;
  if (lpszHeaders) {
    // A length of -1 means the text ends at its null character; any other value counts wide
    // characters, not bytes, and the text needs no terminator.
    std::wstring w = dwHeadersLength == static_cast<DWORD>(-1) ? std::wstring(lpszHeaders)
                                                               : std::wstring(lpszHeaders, dwHeadersLength);
    headers = vl::ToUtf8(w);
  }
  std::string body;
  // The body is copied, so the caller may free its buffer as soon as the call returns, even when
  // the send is asynchronous.
  if (lpOptional && dwOptionalLength) body.assign(static_cast<const char*>(lpOptional), dwOptionalLength);
  return static_cast<RequestHandle&>(*handle).Send(headers, std::move(body));
}

BOOL InternetReadFileEx(HINTERNET hFile, INTERNET_BUFFERS* lpBuffersOut, DWORD dwFlags, DWORD_PTR) {
  auto handle = Lookup(hFile, HandleKind::Request);
  if (!handle) return FALSE;
  return static_cast<RequestHandle&>(*handle).Read(lpBuffersOut, dwFlags);
}

BOOL InternetReadFile(HINTERNET hFile, void* lpBuffer, DWORD dwNumberOfBytesToRead, DWORD* lpdwNumberOfBytesRead) {
  if (!lpdwNumberOfBytesRead) return Failed(ERROR_INVALID_PARAMETER, FALSE);
  // This structure lives on the stack, and IRF_SYNC keeps Read from storing its address in a
  // pending read. The call therefore waits even in an asynchronous session, and for a buffer with
  // room, TRUE with a count of 0 marks the end of the body.
  INTERNET_BUFFERS buffers;
  buffers.lpvBuffer = lpBuffer;
  buffers.dwBufferLength = dwNumberOfBytesToRead;
  // Like the real call, a pending read fills the caller's buffer itself when data comes.
  BOOL ok = InternetReadFileEx(hFile, &buffers, IRF_SYNC, 0);
  *lpdwNumberOfBytesRead = ok ? buffers.dwBufferLength : 0;
  return ok;
}

BOOL HttpQueryInfo(HINTERNET hRequest, DWORD dwInfoLevel, void* lpBuffer, DWORD* lpdwBufferLength, DWORD*) {
  auto handle = Lookup(hRequest, HandleKind::Request);
  if (!handle) return FALSE;
  return static_cast<RequestHandle&>(*handle).QueryInfo(dwInfoLevel, lpBuffer, lpdwBufferLength);
}

BOOL InternetSetOption(HINTERNET hInternet, DWORD dwOption, void* lpBuffer, DWORD dwBufferLength) {
  auto handle = HandleTable::Instance().Find(hInternet);
  if (!handle) return Failed(ERROR_INVALID_HANDLE, FALSE);
  // The value is read as one DWORD; a longer buffer is accepted and the rest of it ignored.
  if (!lpBuffer || dwBufferLength < sizeof(DWORD)) return Failed(ERROR_INVALID_PARAMETER, FALSE);
  if (!handle->SetTimeout(dwOption, *static_cast<const DWORD*>(lpBuffer)))
    return Failed(ERROR_INTERNET_INVALID_OPTION, FALSE);
  return TRUE;
}

BOOL InternetQueryOption(HINTERNET hInternet, DWORD dwOption, void* lpBuffer, DWORD* lpdwBufferLength) {
  auto handle = HandleTable::Instance().Find(hInternet);
  if (!handle) return Failed(ERROR_INVALID_HANDLE, FALSE);
  if (!lpdwBufferLength) return Failed(ERROR_INVALID_PARAMETER, FALSE);
  DWORD value = 0;
  // The option is checked before the buffer, so an unknown option is reported as such even in a
  // call that only asks for the size.
  if (!handle->GetTimeout(dwOption, &value)) return Failed(ERROR_INTERNET_INVALID_OPTION, FALSE);
  if (!lpBuffer || *lpdwBufferLength < sizeof(DWORD)) {
    *lpdwBufferLength = sizeof(DWORD);
    return Failed(ERROR_INSUFFICIENT_BUFFER, FALSE);
  }
  *static_cast<DWORD*>(lpBuffer) = value;
  *lpdwBufferLength = sizeof(DWORD);
  return TRUE;
}

BOOL InternetCloseHandle(HINTERNET hInternet) {
  if (!vl::inet::CloseHandleTree(hInternet)) return Failed(ERROR_INVALID_HANDLE, FALSE);
  return TRUE;
}
