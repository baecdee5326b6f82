// Pointer and key input on a browser's page window, turned into the document events the page
// sees: target by hit test (into frames), hover changes, clicks that follow links, text
// selection by a left drag, the browser's own context menu and shortcuts when nobody cancelled.
#pragma once

#include <string>

#include "vl/html.h"

namespace vl::ie {

class WebBrowser;

struct Modifiers {
  bool ctrl = false, shift = false, alt = false;
};

// "ctrl+alt+shift+" as far as held: how browser shortcuts are named in the record.
std::wstring ModifierPrefix(Modifiers m);

// A key event of the page ("keydown", "keyup", "keypress") with the keys held.
HtmlEventInit KeyEventInit(const wchar_t* type, LONG keyCode, Modifiers mods, bool repeat);

class PageInput {
 public:
  enum class Button { Left = 1, Right = 2 };

  // Points are client coordinates of the top browser's page window.
  void Move(WebBrowser& top, POINT p, Modifiers mods);
  void Down(WebBrowser& top, POINT p, Button button, Modifiers mods);
  void Up(WebBrowser& top, POINT p, Button button, Modifiers mods);
  void Click(WebBrowser& top, POINT p, Button button, Modifiers mods);
  void Drag(WebBrowser& top, POINT from, POINT to, Button button, Modifiers mods);
  // keyCode is the virtual key; repeats > 1 sends the further key-downs as auto-repeat.
  void Key(WebBrowser& top, LONG keyCode, const std::wstring& name, Modifiers mods, int repeats = 1);
  // Forgets hover, pressed button and focus (the page was replaced or the tab closed).
  void Reset();

 private:
  struct Hit {
    WebBrowser* browser = nullptr;
    ComPtr<IHTMLDocument2> doc;
    ComPtr<IHTMLElement> element;
    POINT local;  // client point in that document
    POINT screen;
  };
  Hit HitTest(WebBrowser& top, POINT p);
  HtmlEventOutcome Fire(const Hit& hit, const wchar_t* type, LONG button, Modifiers mods, IHTMLElement* from = nullptr,
                        IHTMLElement* to = nullptr);
  void UpdateHover(const Hit& hit, Modifiers mods);
  void FollowLink(const Hit& hit);
  void DragTo(const Hit& hit, Modifiers mods);

  ComPtr<IHTMLElement> hover_;
  ComPtr<IHTMLDocument2> hoverDoc_;
  ComPtr<IHTMLDocument2> focusDoc_;
  Hit down_;
  int pressed_ = 0;  // 0, or the IE number of the pressed button
  bool downCancelled_ = false;
  bool dragStarted_ = false;
  bool selecting_ = false;
};

// "g" -> 'G', "f8" -> VK_F8, "escape" -> 27 ...; 0 for unknown names.
LONG KeyCodeFromName(const std::wstring& name);

}  // namespace vl::ie
