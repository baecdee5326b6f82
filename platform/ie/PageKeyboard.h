// The keyboard of one browser's page: the element with the focus, the accelerators the browser
// handles itself (Tab and Shift+Tab between focusable elements, Enter on a link, its shortcuts)
// and the key events that plain key messages give the page.
#pragma once

#include "vl/html.h"
#include "vl/winwindows.h"

namespace vl::ie {

class WebBrowser;

class PageKeyboard {
 public:
  // S_OK when the message was an accelerator: its keydown went to the page and, unless the page
  // cancelled it, the browser did what the key does. S_FALSE for every other message.
  HRESULT TranslateAccelerator(WebBrowser& browser, const MSG& msg);
  // A key message dispatched to the page window: keydown, keyup or keypress on the page.
  void Dispatch(WebBrowser& browser, const MSG& msg);
  IHTMLElement* focus() const { return focus_.get(); }
  // The page was replaced.
  void Reset() { focus_.reset(); }

 private:
  HtmlEventOutcome Fire(WebBrowser& browser, const wchar_t* type, LONG keyCode, bool repeat);
  void MoveFocus(WebBrowser& browser, bool backwards);
  void Activate(WebBrowser& browser);

  ComPtr<IHTMLElement> focus_;
};

}  // namespace vl::ie
