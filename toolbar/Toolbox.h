// The embedded toolbar of one tab: a child window of IE's tab window whose browser control shows the
// toolbar page. The browser record owns it; destroying it destroys its window and drops its sink.
#pragma once

#include <string>

#include "vl/mshtml.h"
#include "vl/shdocvw.h"
#include "vl/winwindows.h"

class DocEventSink;
class ToolbarBrowserSinkC;

inline constexpr const wchar_t* kToolboxClass = L"EmbeddedToolbox";
inline constexpr int kToolboxId = 2010;
inline constexpr const wchar_t* kToolbarPageUrlPrefix = L"vellora://resources/toolbar/";

class Toolbox : public CMessageFilter {
 public:
  explicit Toolbox(IWebBrowser2* ieBrowser);
  virtual ~Toolbox();
  Toolbox(const Toolbox&) = delete;
  Toolbox& operator=(const Toolbox&) = delete;

  // Creates the window (and with it the control, navigated to url) and follows the control's events.
  bool Create(HWND parent, const std::wstring& url, const RECT& rect);

  HWND window() const { return window_; }
  bool IsVisible() const { return window_ && IsWindow(window_) && IsWindowVisible(window_); }
  IWebBrowser2* ieBrowser() const { return ieBrowser_.get(); }
  // The toolbar's own browser control, or null.
  ComPtr<IWebBrowser2> Control() const;
  // The toolbar page's document, or null before it loaded.
  ComPtr<IHTMLDocument2> PageDocument() const;

  // The window's message filter, added while the window exists: keys for the toolbar go to its
  // page's accelerators first, so Tab and Enter work on the toolbar's links.
  BOOL PreTranslateMessage(MSG* msg) override { return TranslateAccelerator(msg) == S_OK; }
  // The control's TranslateAccelerator for a keyboard message meant for the toolbar window or its
  // children; S_FALSE for any other message, or when the control has no accelerators.
  HRESULT TranslateAccelerator(MSG* msg);

  // Events of the toolbar's own control.
  void OnBeforeNavigate(const std::wstring& url, VARIANT_BOOL* cancel);
  void OnNavigateComplete(IDispatch* control, const std::wstring& url);
  void OnQuit();

  // Events of the toolbar page that open menus; 0 cancels the event, 1 lets it go on.
  int HandleToolbarClick(IHTMLEventObj* event);
  int HandleToolbarContextMenu(IHTMLEventObj* event);
  // The page's event sink, connected by ConnectPageSink; the previous one is disconnected.
  void SetPageSink(IHTMLDocument2* document, DocEventSink* sink, DWORD cookie);

  DWORD pageSinkCookie = 0;
  LONG height = 28;
  LONG style = 0;
  std::wstring themeName;

 private:
  void DisconnectControl();
  void DisconnectPage();

  ComPtr<IWebBrowser2> ieBrowser_;
  HWND window_ = nullptr;
  ComPtr<IWebBrowser2> control_;
  ComPtr<IHTMLDocument2> page_;                 // the document the page sink is advised on
  ToolbarBrowserSinkC* controlSink_ = nullptr;  // the control's connection point holds it
  DWORD controlCookie_ = 0;
  DocEventSink* pageSink_ = nullptr;  // the page's connection point holds it
};

// Hands a toolbar command URL to the tab's browser and focuses its page. Takes copies: the command
// may destroy the toolbar that asked for it.
void ForwardToolbarCommand(ComPtr<IWebBrowser2> tab, std::wstring url);

// The window class "EmbeddedToolbox", made from the control-host class (idempotent).
bool RegisterToolboxClass();
