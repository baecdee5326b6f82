// The browser object of a tab, of a frame, or of a control: navigation with its events, the
// loaded document, child browsers for frames, printing and status text through its container.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PageKeyboard.h"
#include "vl/connection.h"
#include "vl/html.h"
#include "vl/mshtml.h"
#include "vl/shdocvw.h"

namespace vl::ie {

class WebBrowser;

// What a top-level browser asks of whatever holds it (a tab, a control-host window).
struct BrowserContainer {
  virtual ~BrowserContainer() = default;
  virtual HWND TopWindow() = 0;   // what get_HWND answers
  virtual HWND PageWindow() = 0;  // the window the page is shown in
  virtual void OpenInNewTab(const std::wstring& url) = 0;
  // headerFooter: what the print request asked for the page furniture, if it did.
  virtual void Print(WebBrowser& browser, bool preview, std::optional<bool> headerFooter) = 0;
  virtual HRESULT ShowBar(const std::wstring& clsid, bool show) = 0;
};

class WebBrowser final : public ComObject<IWebBrowser2, IConnectionPointContainer, IServiceProvider, IHtmlFrameHost,
                                          IOleInPlaceActiveObject> {
 public:
  static constexpr int kMaxFrameDepth = 50;
  static constexpr std::size_t kMaxFramesPerPage = 200;

  WebBrowser(BrowserContainer* container, WebBrowser* parent, int depth);
  ~WebBrowser() override;

  // IDispatch: the browser is driven through its interface members only.
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  // IWebBrowser2
  HRESULT get_Document(IDispatch** out) override;
  HRESULT get_HWND(SHANDLE_PTR* out) override;
  HRESULT get_Parent(IDispatch** out) override;
  HRESULT get_LocationURL(BSTR* out) override;
  HRESULT get_Busy(VARIANT_BOOL* out) override;
  HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) override;
  HRESULT Stop() override;
  HRESULT ExecWB(OLECMDID id, OLECMDEXECOPT options, VARIANT* in, VARIANT* out) override;
  HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) override;
  HRESULT put_StatusText(const BSTR& text) override;
  HRESULT get_StatusText(BSTR* out) override;
  HRESULT Quit() override;
  // IConnectionPointContainer
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override;
  // IServiceProvider: SID_SWebBrowserApp leads to the top browser.
  HRESULT QueryService(REFGUID service, REFIID riid, void** ppv) override;
  // IHtmlFrameHost: a frame element of this browser's page leads to the frame's browser.
  HRESULT QueryFrame(IUnknown* frameElement, REFIID riid, void** ppv) override;
  // IOleInPlaceActiveObject: the keys the browser handles itself, before its host dispatches them.
  HRESULT TranslateAccelerator(MSG* msg) override;

  // Navigation as the user or the page asks for it: BeforeNavigate2 now, the load later from the
  // thread's queue. False when cancelled.
  bool Navigate(const std::wstring& url, LONG flags = 0, const std::wstring& target = {});
  // Fires OnQuit (top browsers) and lets go of the document, the frames and the sinks.
  void Close();

  WebBrowser* Top();
  // The page window of the top browser, or null.
  HWND PageWindow();
  WebBrowser* parent() const { return parent_; }
  int depth() const { return depth_; }
  const std::wstring& url() const { return url_; }
  ComPtr<IHTMLDocument2> document() const { return document_; }
  // The browser of a frame element of this page, or null.
  WebBrowser* FrameOf(IUnknown* frameElement) const;
  std::vector<WebBrowser*> Frames() const;
  void SetViewport(int width, int height);
  // A key message dispatched to the page window: it goes to the frame that has the focus.
  void KeyMessage(const MSG& msg) {
    WebBrowser& target = KeyTarget();
    target.keyboard_.Dispatch(target, msg);
  }
  // A click into a frame's page (any depth) gives that page the keyboard; null or this page takes it back.
  void FocusFrame(WebBrowser* frame) { keyFrame_ = frame == this ? nullptr : ComPtr<WebBrowser>(frame); }
  // The element of the page with the keyboard focus, or null (the body).
  IHTMLElement* FocusedElement() const { return keyboard_.focus(); }
  ConnectionPoint* events() const { return events_; }

 private:
  bool FireBeforeNavigate(const std::wstring& url, LONG flags, const std::wstring& target);
  bool FireNavigateError(const std::wstring& url, LONG status);
  void Fire(DISPID id, const std::vector<VARIANT>& args);
  void Load(std::uint64_t generation, const std::wstring& url);
  void ShowDocument(const std::string& bytes, const std::string& charset, const std::wstring& url);
  void LoadFrames();
  void ReleaseDocument();
  bool IsAncestorUrl(const std::wstring& url) const;
  WebBrowser& KeyTarget();
  std::pair<int, int> ViewportSize() const;

  BrowserContainer* container_;
  WebBrowser* parent_;
  int depth_;
  ConnectionPoints points_;
  ConnectionPoint* events_ = nullptr;
  ComPtr<IHTMLDocument2> document_;
  ComPtr<IHTMLElement> frameElement_;
  std::vector<std::pair<ComPtr<IHTMLElement>, ComPtr<WebBrowser>>> frames_;
  PageKeyboard keyboard_;
  ComPtr<WebBrowser> keyFrame_;  // the frame whose page has the keyboard, else null (this page)
  std::wstring url_ = L"about:blank";
  std::chrono::steady_clock::time_point deadline_{};  // when the page's resources must be in
  std::wstring statusText_;
  std::uint64_t generation_ = 0;
  bool busy_ = false;
  bool closed_ = false;
  int viewportWidth_ = 0, viewportHeight_ = 0;
};

}  // namespace vl::ie
