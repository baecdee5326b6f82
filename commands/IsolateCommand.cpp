#include "commands/IsolateCommand.h"

#include "commands/ReadableBody.h"
#include "document/Cleaning.h"
#include "document/ElementUtils.h"
#include "document/Serialization.h"

namespace {

constexpr const wchar_t* kHead =
    L"<div id=\"readable_container\" style=\"text-align:center;\">"
    L"<div id=\"readable\" style=\"text-align:left;width:98%\">"
    L"<div class=\"readable_content\"><div class=\"readable_content_item\">";
constexpr const wchar_t* kTail = L"</div></div></div></div>";

}  // namespace

void IsolateCommand::AddCopy(IHTMLElement* selected, IHTMLDOMNode* body, IHTMLDOMNode* newBody) {
  auto node = ComPtr<IHTMLElement>(selected).As<IHTMLDOMNode>();
  ComPtr<IHTMLDOMNode> copy = CleanCopy(node.get(), kRemoveScript | kRemoveIframe);
  if (!copy) return;
  // A lone table part goes in with its own table around it.
  ComPtr<IHTMLDOMNode> wrapped = WrapTablePart(copy.get());
  // In the page for a moment, so the copy has a computed style to compare with.
  body->appendChild(wrapped.get(), nullptr);
  auto copyElement = copy.As<IHTMLElement>();
  if (copyElement) CopyComputedStyle(selected, copyElement.get());
  newBody->appendChild(wrapped.get(), nullptr);
  if (copyElement) SetProperty(copyElement.get(), L"backgroundColor", GetProperty(selected, L"backgroundColor", 0), 0);
}

ComPtr<IHTMLDOMNode> IsolateCommand::Build(IHTMLDOMNode* body) {
  ComPtr<IHTMLDOMNode> newBody = readable::ShallowCopy(body);
  auto element = newBody.As<IHTMLElement>();
  if (!element) return nullptr;
  for (auto& selected : context.elements) AddCopy(selected.get(), body, newBody.get());
  element->put_innerHTML(kHead + GetInnerHTML(element.get()) + kTail);
  element->put_id(L"readable_body");
  // On the isolated body, so the page that Undo puts back is the page as it was.
  SetProperty(element.get(), L"width", L"100%", 0);
  SetProperty(element.get(), L"margin", L"0px", 0);
  SetProperty(element.get(), L"left", L"0px", 0);
  return newBody;
}

void IsolateCommand::Execute() {
  auto body = context.Body().As<IHTMLDOMNode>();
  if (!body) return;
  if (!context.builtBody) {
    ComPtr<IHTMLDOMNode> built = Build(body.get());
    if (!built) return;
    context.savedBody = body;
    context.builtBody = built;
  }
  readable::SwapBody(context, context.builtBody.get());
  context.ScrollToTop();
}

void IsolateCommand::Undo() {
  readable::RestoreSavedBody(context);
  context.ScrollToTop();
}
