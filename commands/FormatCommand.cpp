/*
 * Replaces the page's body with a cleaned copy of itself and puts a page style on it. Execute
 * builds the copy once and keeps it in the context beside the body it replaced, so a redo shows
 * the same copy again. Undo puts the saved body back and then takes the style text off.
 */
#include "commands/FormatCommand.h"

#include "commands/PageStyles.h"
#include "commands/ReadableBody.h"
#include "document/Cleaning.h"
#include "document/ElementUtils.h"
#include "document/Serialization.h"

namespace {

// A null body or a failed tag read also gives false, so false does not prove that there is a body;
// Execute tests for that first.
bool IsFrameset(IHTMLElement* body) {
  std::wstring tag;
  return body && SUCCEEDED(body->get_tagName(&tag)) && tag == L"FRAMESET";
}

}  // namespace

ComPtr<IHTMLDOMNode> FormatCommand::Build(IHTMLElement* body) {
  ComPtr<IHTMLDOMNode> newBody = readable::ShallowCopy(ComPtr<IHTMLElement>(body).As<IHTMLDOMNode>().get());
  auto element = newBody.As<IHTMLElement>();
  if (!element) return nullptr;
  // The content goes in before the cleaning, which works on the copy and leaves the page's own
  // body as it was for Undo.
  element->put_innerHTML(GetInnerHTML(body));
  element->put_id(L"readable_body");
  RemoveTags(element.get(), kRemoveScript);
  CleanTree(element.get(), kCleanHidden);
  // Inline styles would outrank ordinary rules of the page style. The copied body element gets its
  // own call after the loop.
  for (auto& e : dom::AllOf(element.get())) SetProperty(e.get(), L"style", kUndefined, kPropertyAttribute);
  SetProperty(element.get(), L"style", kUndefined, kPropertyAttribute);
  return newBody;
}

bool FormatCommand::Formats(IHTMLDocument2* document) {
  ComPtr<IHTMLElement> body;
  if (document) document->get_body(body.put());
  return !IsFrameset(body.get());
}

void FormatCommand::Execute() {
  context.savedValues.clear();
  ComPtr<IHTMLElement> body = context.Body();
  if (!body) return;
  if (IsFrameset(body.get())) {
    historyMode = kDeleteAtOnce;  // changed nothing, so nothing to undo
    return;
  }
  if (!context.builtBody) {
    ComPtr<IHTMLDOMNode> built = Build(body.get());
    if (!built) return;
    // Saved only once the build has succeeded, and not again on redo, so savedBody and builtBody
    // stay a pair.
    context.savedBody = body.As<IHTMLDOMNode>();
    context.builtBody = built;
  }
  context.styleText = styleText_;
  if (!styleText_.empty()) {
    readable::ApplyStyleText(context, styleName_, styleText_);
    if (auto built = context.builtBody.As<IHTMLElement>())
      built->put_className(PageStyles::Instance().GetStyleClass(styleName_));
  }
  readable::SwapBody(context, context.builtBody.get());
}

void FormatCommand::Undo() {
  if (!context.Body()) return;
  readable::RestoreSavedBody(context);
  readable::RemoveStyleText(context);
}
