/*
 * Shows a page of placeholder sections at once and leaves the fetching to a background worker.
 * Execute stops an earlier worker, swaps in the built body and only then starts a new worker on
 * the URLs. The sections are found by ids made from each link's position, so links_ and the URL
 * list must keep the same order. Undo stops the worker before it restores the old body.
 */
#include "commands/GrabLinksCommand.h"

#include "commands/GrabLinksMarkup.h"
#include "commands/PageStyles.h"
#include "commands/ReadableBody.h"
#include "settings/Settings.h"

ComPtr<IHTMLDOMNode> GrabLinksCommand::Build(IHTMLElement* body) const {
  ComPtr<IHTMLDOMNode> newBody = readable::ShallowCopy(ComPtr<IHTMLElement>(body).As<IHTMLDOMNode>().get());
  auto element = newBody.As<IHTMLElement>();
  if (!element) return nullptr;
  element->put_innerHTML(grablinks::PageMarkup(links_));
  element->put_id(L"readable_body");
  return newBody;
}

void GrabLinksCommand::Execute() {
  // A worker of an earlier run must write nothing into the page this run shows.
  context.worker.reset();
  context.savedValues.clear();
  context.styleText.clear();
  ComPtr<IHTMLElement> body = context.Body();
  if (!body) return;
  // On redo the body from the first run is shown again, yet the worker still fetches every link
  // anew.
  if (!context.builtBody) {
    ComPtr<IHTMLDOMNode> built = Build(body.get());
    if (!built) return;
    context.savedBody = body.As<IHTMLDOMNode>();
    context.builtBody = built;
  }
  // Read afresh on every run: a changed setting or style file takes effect on redo.
  std::wstring name = Setting(settings::PageStyleGrabLinks, registry_value::kNoSaveOnExit).value();
  context.styleText = PageStyles::Instance().GetStyleText(name);
  if (!context.styleText.empty()) {
    readable::ApplyStyleText(context, name, context.styleText);
    if (auto built = context.builtBody.As<IHTMLElement>())
      built->put_className(PageStyles::Instance().GetStyleClass(name));
  }
  readable::SwapBody(context, context.builtBody.get());
  context.ScrollToTop();
  std::vector<std::wstring> urls;
  urls.reserve(links_.size());
  for (const Link& link : links_) urls.push_back(link.second);
  // Started last, because the worker looks its sections up by id in the document, and they are
  // there only after the swap.
  context.worker = std::make_unique<GrabLinksThread>(context.document.get(), std::move(urls));
}

void GrabLinksCommand::Undo() {
  // Dropping the worker sets its stop flag without waiting for the thread. The flag is checked
  // again on the tab's thread before a write, so later results stay off the restored page.
  context.worker.reset();
  if (!context.Body()) return;
  readable::RestoreSavedBody(context);
  readable::RemoveStyleText(context);
  context.ScrollToTop();
}
