// The WinINet-style HTTP client the add-on calls: handles, status callbacks, asynchronous reads.
// Wide-string entry points only; HINTERNET values are opaque and never reused within a process.
#pragma once

#include "vl/wintypes.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;

using INTERNET_STATUS_CALLBACK = void (*)(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwInternetStatus,
                                          void* lpvStatusInformation, DWORD dwStatusInformationLength);
#define INTERNET_INVALID_STATUS_CALLBACK (reinterpret_cast<INTERNET_STATUS_CALLBACK>(static_cast<intptr_t>(-1)))

// InternetOpen access types and flags.
inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;  // proxy from http_proxy/https_proxy/no_proxy
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;
inline constexpr DWORD INTERNET_FLAG_ASYNC = 0x10000000;

// InternetConnect.
inline constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;

// HttpOpenRequest flags.
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;

// Status callback codes.
inline constexpr DWORD INTERNET_STATUS_RESPONSE_RECEIVED = 41;  // info: DWORD byte count
inline constexpr DWORD INTERNET_STATUS_HANDLE_CREATED = 60;     // info: INTERNET_ASYNC_RESULT, dwResult = handle
inline constexpr DWORD INTERNET_STATUS_REQUEST_COMPLETE = 100;  // info: INTERNET_ASYNC_RESULT

struct INTERNET_ASYNC_RESULT {
  DWORD_PTR dwResult = 0;
  DWORD dwError = 0;
};

// InternetReadFileEx.
inline constexpr DWORD IRF_ASYNC = 0x00000001;
inline constexpr DWORD IRF_SYNC = 0x00000004;
inline constexpr DWORD IRF_USE_CONTEXT = 0x00000008;
inline constexpr DWORD IRF_NO_WAIT = 0x00000008;

struct INTERNET_BUFFERS {
  DWORD dwStructSize = sizeof(INTERNET_BUFFERS);
  INTERNET_BUFFERS* Next = nullptr;
  const wchar_t* lpcszHeader = nullptr;
  DWORD dwHeadersLength = 0;
  DWORD dwHeadersTotal = 0;
  void* lpvBuffer = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBufferTotal = 0;
  DWORD dwOffsetLow = 0;
  DWORD dwOffsetHigh = 0;
};
using INTERNET_BUFFERSW = INTERNET_BUFFERS;

// InternetSetOption / InternetQueryOption: time-outs in milliseconds (DWORD).
inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;

// HttpQueryInfo.
inline constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// Error codes reported through GetLastError: the system's, then WinINet's own range.
#if __has_include("vl/winerror.h")
#include "vl/winerror.h"
#else
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_IO_PENDING = 997;
#endif
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;

// In asynchronous mode (INTERNET_FLAG_ASYNC) HttpSendRequest and InternetReadFileEx return FALSE with
// ERROR_IO_PENDING and report their end through INTERNET_STATUS_REQUEST_COMPLETE on a platform thread.
// INTERNET_STATUS_HANDLE_CREATED is reported on the creating thread before the call returns, so handle
// reports come in the order of the calls. Once InternetCloseHandle returns, no callback for that handle
// (or a handle below it, which it closes too) runs any more.
HINTERNET InternetOpen(const wchar_t* lpszAgent, DWORD dwAccessType, const wchar_t* lpszProxy,
                       const wchar_t* lpszProxyBypass, DWORD dwFlags);
INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET hInternet, INTERNET_STATUS_CALLBACK lpfnInternetCallback);
HINTERNET InternetConnect(HINTERNET hInternet, const wchar_t* lpszServerName, INTERNET_PORT nServerPort,
                          const wchar_t* lpszUserName, const wchar_t* lpszPassword, DWORD dwService, DWORD dwFlags,
                          DWORD_PTR dwContext);
HINTERNET HttpOpenRequest(HINTERNET hConnect, const wchar_t* lpszVerb, const wchar_t* lpszObjectName,
                          const wchar_t* lpszVersion, const wchar_t* lpszReferrer, const wchar_t** lplpszAcceptTypes,
                          DWORD dwFlags, DWORD_PTR dwContext);
BOOL HttpSendRequest(HINTERNET hRequest, const wchar_t* lpszHeaders, DWORD dwHeadersLength, void* lpOptional,
                     DWORD dwOptionalLength);
// IRF_NO_WAIT: returns what has arrived; with nothing there yet it goes pending and the completion only
// says that data (or the end) is there: read again. Without it a pending read fills lpBuffersOut itself.
BOOL InternetReadFileEx(HINTERNET hFile, INTERNET_BUFFERS* lpBuffersOut, DWORD dwFlags, DWORD_PTR dwContext);
BOOL InternetReadFile(HINTERNET hFile, void* lpBuffer, DWORD dwNumberOfBytesToRead, DWORD* lpdwNumberOfBytesRead);
// Status code, content type or raw headers of a request whose send has completed.
BOOL HttpQueryInfo(HINTERNET hRequest, DWORD dwInfoLevel, void* lpBuffer, DWORD* lpdwBufferLength, DWORD* lpdwIndex);
BOOL InternetSetOption(HINTERNET hInternet, DWORD dwOption, void* lpBuffer, DWORD dwBufferLength);
BOOL InternetQueryOption(HINTERNET hInternet, DWORD dwOption, void* lpBuffer, DWORD* lpdwBufferLength);
BOOL InternetCloseHandle(HINTERNET hInternet);
