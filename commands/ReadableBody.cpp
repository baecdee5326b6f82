/*
 * Holds the steps that body-replacing commands share: copying and swapping the body node, putting
 * the saved one back, choosing a style name, adding and removing the style's CSS, and escaping
 * text for markup. The state between a run and its undo lives in the context: savedBody, builtBody
 * and styleText.
 */
#include "commands/ReadableBody.h"

#include "vl/text.h"

#include "settings/Settings.h"

namespace readable {

ComPtr<IHTMLDOMNode> ShallowCopy(IHTMLDOMNode* node) {
  ComPtr<IHTMLDOMNode> copy;
  if (!node || FAILED(node->cloneNode(VARIANT_FALSE, copy.put()))) return nullptr;
  return copy;
}

ComPtr<IHTMLDOMNode> SwapBody(ICommandContext& context, IHTMLDOMNode* replacement) {
  ComPtr<IHTMLElement> body = context.Body();
  auto node = body.As<IHTMLDOMNode>();
  if (!node || !replacement) return node;
  node->replaceNode(replacement, nullptr);
  return node;
}

void RestoreSavedBody(ICommandContext& context) {
  auto current = context.Body().As<IHTMLDOMNode>();
  if (!current) return;
  // Without a saved body the first run changed nothing, and there is nothing to put back.
  if (!context.savedBody) return;
  // The body being taken out is kept, so that a redo puts the same node back instead of building a
  // new one.
  context.builtBody = current;
  current->replaceNode(context.savedBody.get(), nullptr);
}

std::wstring ResolveStyleName(const std::wstring& name, DefaultNameCase rule) {
  const bool isDefault = rule == DefaultNameCase::Exact ? name == L"default" : vl::EqualsNoCase(name, L"default");
  if (!name.empty() && !isDefault) return name;
  return Setting(settings::PageStyleGrab, registry_value::kNoSaveOnExit).value();
}

void ApplyStyleText(ICommandContext& context, const std::wstring& name, const std::wstring& text) {
  if (text.empty()) return;
  context.DisableStyleSheets();
  context.InsertStyleElement(name, L"", text);
}

// Does the steps of ApplyStyleText in reverse, and skips them under the same condition, an empty
// text. The STYLE element is found only by its place as the head's last child, so whatever was
// appended to the head after it must be gone by now.
void RemoveStyleText(ICommandContext& context) {
  if (context.styleText.empty()) return;
  context.RemoveLastHeadChild();
  context.RestoreStyleSheets();
}

std::wstring EscapeText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::wstring EscapeAttribute(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  // EscapeText has to run first: were the quotes replaced before it, the ampersand of each new
  // entity would be escaped a second time.
  for (wchar_t c : EscapeText(text)) {
    if (c == L'"') out += L"&quot;";
    else out += c;
  }
  return out;
}

}  // namespace readable
