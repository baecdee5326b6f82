/*
 * Keeps track of a page's focused element and turns key messages into page events and browser
 * actions. TranslateAccelerator takes the keys the browser handles itself: it fires keydown, then
 * moves the focus, clicks the focused element or records a shortcut. For other messages it answers
 * S_FALSE, and Dispatch fires the matching event with no browser action. Both fire keydown, so a
 * message answered with S_OK must not reach Dispatch as well, or the page would see the key twice.
 */
#include "PageKeyboard.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "KeyMessages.h"
#include "PageInput.h"
#include "PageLoader.h"
#include "Transcript.h"
#include "WebBrowser.h"
#include "vl/text.h"

namespace vl::ie {
namespace {

constexpr LONG kTab = 9, kEnter = 13, kEscape = 27, kShift = 16, kControl = 17, kMenu = 18;

std::wstring TagOf(IHTMLElement* e) {
  BSTR tag;
  return e && SUCCEEDED(e->get_tagName(&tag)) ? tag : std::wstring();
}

// An empty or null variant counts as absent, just like a failed read. The element must not be
// null, and value is written only when the result is true.
bool HasAttribute(IHTMLElement* e, const wchar_t* name, VARIANT* value = nullptr) {
  VARIANT v;
  if (FAILED(e->getAttribute(name, 0, &v)) || v.vt == VT_EMPTY || v.vt == VT_NULL) return false;
  if (value) *value = v;
  return true;
}

std::wstring AttributeText(IHTMLElement* e, const wchar_t* name) {
  VARIANT v;
  return HasAttribute(e, name, &v) && v.vt == VT_BSTR ? v.bstrVal : std::wstring();
}

bool IsLink(IHTMLElement* e) {
  const std::wstring tag = TagOf(e);
  return (tag == L"A" || tag == L"AREA") && !AttributeText(e, L"href").empty();
}

// What Tab stops at: links, form controls, and anything with a tabindex of 0 or more; never
// what is disabled or not shown.
bool IsFocusable(IHTMLElement* e) {
  VARIANT index;
  // A negative tabindex takes even a link or a form control out of the Tab order. One that is not
  // a number passes here and still counts as a tabindex further down.
  if (HasAttribute(e, L"tabindex", &index)) {
    VARIANT n;
    if (SUCCEEDED(VariantChangeType(&n, &index, 0, VT_I4)) && n.lVal < 0) return false;
  }
  if (HasAttribute(e, L"disabled")) return false;
  const std::wstring tag = TagOf(e);
  const bool control = tag == L"SELECT" || tag == L"TEXTAREA" || tag == L"BUTTON" ||
                       (tag == L"INPUT" && ToLowerAscii(AttributeText(e, L"type")) != L"hidden");
  if (!control && !IsLink(e) && !HasAttribute(e, L"tabindex")) return false;
  LONG w = 0, h = 0;
  e->get_offsetWidth(&w);
  e->get_offsetHeight(&h);
  // One dimension above zero is enough; an element measuring 0 by 0 is taken as not shown.
  return w > 0 || h > 0;
}

// Positive tab indexes come first, lowest first; then tab index 0 and none, in document order.
int TabOrderKey(IHTMLElement* e) {
  VARIANT index, n;
  if (HasAttribute(e, L"tabindex", &index) && SUCCEEDED(VariantChangeType(&n, &index, 0, VT_I4)) && n.lVal > 0)
    return n.lVal;
  // The largest int sorts behind the positive indexes, so elements with tabindex 0, 2, none and 1
  // come out as 1, 2, 0, none.
  return std::numeric_limits<int>::max();
}

// Built afresh for each Tab press, so elements that scripts added, hid or disabled since the last
// one are taken into account.
std::vector<ComPtr<IHTMLElement>> FocusOrder(IHTMLDocument2* doc) {
  std::vector<std::pair<int, ComPtr<IHTMLElement>>> keyed;
  std::vector<ComPtr<IHTMLElement>> out;
  ComPtr<IHTMLElementCollection> all;
  if (FAILED(doc->get_all(all.put())) || !all) return out;
  LONG count = 0;
  all->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IDispatch> item;
    all->item(VARIANT::FromInt(i), VARIANT(), item.put());
    auto element = item.As<IHTMLElement>();
    if (element && IsFocusable(element.get())) keyed.emplace_back(TabOrderKey(element.get()), element);
  }
  // The sort has to be stable: elements with equal keys must keep the order in which the
  // collection listed them.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, element] : keyed) out.push_back(std::move(element));
  return out;
}

bool IsAccelerator(LONG key, bool system, Modifiers held) {
  // A modifier pressed by itself is left to Dispatch. Without this test Alt would be taken as an
  // accelerator, since it arrives as a system key.
  if (key == kShift || key == kControl || key == kMenu) return false;
  return key == kTab || key == kEnter || key == kEscape || (key >= 112 && key <= 135) || held.ctrl || held.alt ||
         system;
}

std::wstring KeyName(LONG key) {
  // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61) and leaves digits alone, as 0x30 to 0x39
  // already have it.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
    return std::wstring(1, static_cast<wchar_t>(key | 0x20));
  if (key >= 112 && key <= 135) return L"f" + std::to_wstring(key - 111);
  if (key == kEscape) return L"escape";
  if (key == kEnter) return L"enter";
  if (key == kTab) return L"tab";
  // A key without a name is recorded by its number, so Ctrl with Delete becomes "ctrl+46".
  return std::to_wstring(key);
}

}  // namespace

HtmlEventOutcome PageKeyboard::Fire(WebBrowser& browser, const wchar_t* type, LONG keyCode, bool repeat) {
  HtmlEventOutcome outcome;
  ComPtr<IHTMLDocument2> doc = browser.document();
  if (!doc) return outcome;
  // An element taken out of the page gives its focus back to the body.
  ComPtr<IHTMLElement> body;
  VARIANT_BOOL inside = VARIANT_FALSE;
  if (focus_ && SUCCEEDED(doc->get_body(body.put())) && body) body->contains(focus_.get(), &inside);
  // inside also stays false when there is no body or no focus, so the event then goes out without
  // a target element.
  if (!inside) focus_.reset();
  HtmlEventInit init = KeyEventInit(type, keyCode, HeldModifiers(), repeat);
  // A reference of its own keeps the target alive if a handler changes or resets the focus during
  // the event.
  ComPtr<IHTMLElement> target = focus_;
  FireHtmlDocumentEvent(doc.get(), target.get(), init, &outcome);
  return outcome;
}

HRESULT PageKeyboard::TranslateAccelerator(WebBrowser& browser, const MSG& msg) {
  const bool system = msg.message == WM_SYSKEYDOWN;
  if (msg.message != WM_KEYDOWN && !system) return S_FALSE;
  const LONG key = static_cast<LONG>(msg.wParam);
  // Read once before the page's handlers run, so the browser acts on the modifiers held when the
  // key was taken up.
  const Modifiers held = HeldModifiers();
  if (!IsAccelerator(key, system, held) || !browser.document()) return S_FALSE;
  ComPtr<WebBrowser> keep(&browser);  // the page's handlers may close what shows it
  // Bit 30 of lParam tells that the key was already down before this message, which marks
  // auto-repeat.
  const bool repeat = (msg.lParam >> 30) & 1;
  // A cancelled key still counts as used: S_OK keeps it from being dispatched, while the browser's
  // own action is left out.
  if (Fire(browser, L"keydown", key, repeat).defaultPrevented) return S_OK;
  // Shift only turns the direction. With Ctrl or Alt held, Tab and Enter are recorded as shortcuts
  // instead, for example "ctrl+tab".
  if (key == kTab && !held.ctrl && !held.alt) MoveFocus(browser, held.shift);
  else if (key == kEnter && !held.ctrl && !held.alt) Activate(browser);
  else RecordBrowserEvent(L"browser-shortcut", ModifierPrefix(held) + KeyName(key));
  return S_OK;
}

void PageKeyboard::MoveFocus(WebBrowser& browser, bool backwards) {
  ComPtr<IHTMLDocument2> doc = browser.document();
  if (!doc) return;
  const auto order = FocusOrder(doc.get());
  if (order.empty()) return;
  // The size of the list stands for "nowhere": no focus, or a focused element that is no longer a
  // stop.
  std::size_t at = order.size();
  for (std::size_t i = 0; i < order.size() && focus_; ++i)
    if (SameObject(order[i].get(), focus_.get())) at = i;
  // From nowhere, Tab starts at the first stop and Shift+Tab at the last; both wrap around.
  std::size_t next;
  // With three stops, Tab on the last gives (2 + 1) % 3 = 0 and Shift+Tab on the first gives (0 +
  // 3 - 1) % 3 = 2. The size is added before subtracting because the index is unsigned and cannot
  // go below zero.
  if (at == order.size()) next = backwards ? order.size() - 1 : 0;
  else next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  focus_ = order[next];
}

// Enter clicks the focused element; a link the click leaves alone is followed.
void PageKeyboard::Activate(WebBrowser& browser) {
  // Held separately because Fire may clear focus_ and a handler may reset it; the link test below
  // must look at the element that was clicked.
  ComPtr<IHTMLElement> target = focus_;
  if (!target) return;
  if (Fire(browser, L"click", 0, false).defaultPrevented || !IsLink(target.get())) return;
  ComPtr<IHTMLDocument2> doc = browser.document();
  if (!doc) return;
  BSTR base;
  doc->get_URL(&base);
  browser.Navigate(ResolveUrl(base, AttributeText(target.get(), L"href")), 0, AttributeText(target.get(), L"target"));
}

void PageKeyboard::Dispatch(WebBrowser& browser, const MSG& msg) {
  ComPtr<WebBrowser> keep(&browser);
  const bool repeat = (msg.lParam >> 30) & 1;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Fire(browser, L"keydown", static_cast<LONG>(msg.wParam), repeat);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      Fire(browser, L"keyup", static_cast<LONG>(msg.wParam), false);
      break;
    case WM_CHAR:
    case WM_SYSCHAR:
      // For character messages wParam is the character, not the virtual key: the G key gives
      // keydown 71 but keypress 103 when it types "g".
      Fire(browser, L"keypress", static_cast<LONG>(msg.wParam), repeat);
      break;
    default:
      break;
  }
}

}  // namespace vl::ie
