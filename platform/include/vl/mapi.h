// The Simple MAPI mail library as the add-on loads it at run time ("mapi32.dll"): the message records,
// the result codes and flags, and the five entry points. Strings are narrow, in the ANSI code page.
#pragma once

#include "vl/com.h"  // LPSTR and the other string types

using LHANDLE = ULONG_PTR;
using LPLHANDLE = LHANDLE*;
using FLAGS = ULONG;

// Results
inline constexpr ULONG SUCCESS_SUCCESS = 0;
inline constexpr ULONG MAPI_USER_ABORT = 1;
inline constexpr ULONG MAPI_E_FAILURE = 2;
inline constexpr ULONG MAPI_E_LOGIN_FAILURE = 3;
inline constexpr ULONG MAPI_E_DISK_FULL = 4;
inline constexpr ULONG MAPI_E_INSUFFICIENT_MEMORY = 5;
inline constexpr ULONG MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr ULONG MAPI_E_ATTACHMENT_OPEN_FAILURE = 12;
inline constexpr ULONG MAPI_E_UNKNOWN_RECIPIENT = 14;
inline constexpr ULONG MAPI_E_BAD_RECIPTYPE = 15;
inline constexpr ULONG MAPI_E_INVALID_MESSAGE = 17;
inline constexpr ULONG MAPI_E_INVALID_SESSION = 19;
inline constexpr ULONG MAPI_E_INVALID_RECIPS = 25;

// Flags
inline constexpr FLAGS MAPI_LOGON_UI = 0x1;
inline constexpr FLAGS MAPI_NEW_SESSION = 0x2;
inline constexpr FLAGS MAPI_DIALOG = 0x8;

// Recipient classes
inline constexpr ULONG MAPI_ORIG = 0;
inline constexpr ULONG MAPI_TO = 1;
inline constexpr ULONG MAPI_CC = 2;
inline constexpr ULONG MAPI_BCC = 3;

struct MapiRecipDesc {
  ULONG ulReserved = 0;
  ULONG ulRecipClass = 0;       // MAPI_ORIG, MAPI_TO, MAPI_CC or MAPI_BCC
  LPSTR lpszName = nullptr;     // display name
  LPSTR lpszAddress = nullptr;  // "user@host" or "SMTP:user@host"
  ULONG ulEIDSize = 0;
  void* lpEntryID = nullptr;
};
using lpMapiRecipDesc = MapiRecipDesc*;

struct MapiFileDesc {
  ULONG ulReserved = 0;
  ULONG flFlags = 0;
  ULONG nPosition = 0;
  LPSTR lpszPathName = nullptr;  // the file to attach
  LPSTR lpszFileName = nullptr;  // the name the recipient sees; the file's own name when null
  void* lpFileType = nullptr;
};
using lpMapiFileDesc = MapiFileDesc*;

struct MapiMessage {
  ULONG ulReserved = 0;
  LPSTR lpszSubject = nullptr;
  LPSTR lpszNoteText = nullptr;
  LPSTR lpszMessageType = nullptr;
  LPSTR lpszDateReceived = nullptr;
  LPSTR lpszConversationID = nullptr;
  FLAGS flFlags = 0;
  lpMapiRecipDesc lpOriginator = nullptr;
  ULONG nRecipCount = 0;
  lpMapiRecipDesc lpRecips = nullptr;
  ULONG nFileCount = 0;
  lpMapiFileDesc lpFiles = nullptr;
};
using lpMapiMessage = MapiMessage*;

// Entry points, exported with C linkage by the mail library.
extern "C" {
ULONG MAPILogon(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, FLAGS flFlags, ULONG ulReserved,
                LPLHANDLE lplhSession);
// Stores the message in the user's outbox. With MAPI_DIALOG it first shows the dialog "Send Mail"
// (to the UI driver): button 1 (Send) goes on and opens the desktop's composer when there is one;
// 2 (Cancel), or no answer, ends the call with MAPI_USER_ABORT and stores nothing.
ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags, ULONG ulReserved);
ULONG MAPILogoff(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags, ULONG ulReserved);
// Resolves one name to a recipient record allocated by the library (release it with MAPIFreeBuffer).
ULONG MAPIResolveName(LHANDLE lhSession, ULONG_PTR ulUIParam, LPSTR lpszName, FLAGS flFlags, ULONG ulReserved,
                      lpMapiRecipDesc* lppRecip);
ULONG MAPIFreeBuffer(void* pv);
}

// The same signatures as pointer types, for GetProcAddress.
using MapiLogonProc = ULONG (*)(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE);
using MapiSendMailProc = ULONG (*)(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG);
using MapiLogoffProc = ULONG (*)(LHANDLE, ULONG_PTR, FLAGS, ULONG);
using MapiResolveNameProc = ULONG (*)(LHANDLE, ULONG_PTR, LPSTR, FLAGS, ULONG, lpMapiRecipDesc*);
using MapiFreeBufferProc = ULONG (*)(void*);

// ---------------------------------------------------------------------------------------------
// Platform side.
namespace vl {

// Makes "mapi32.dll" name this library for LoadLibrary. Done when the library loads; a host that
// links it calls this too, which keeps the library loaded in that process.
void RegisterMailLibrary();

}  // namespace vl
