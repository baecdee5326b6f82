/*
 * Steps font sizes and weights over the selected elements, or over the body when nothing is
 * selected. SubtreeWalk first collects the visits, then a step function saves each element's
 * inline value and writes the new one. RestoreWalk repeats the walk, so it depends on meeting the
 * same elements in the same order.
 */
#include "commands/TextSteps.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "document/ElementUtils.h"
#include "document/LengthStep.h"
#include "vl/text.h"

namespace textsteps {

namespace {

bool EndsWith(const std::wstring& s, const wchar_t* tail) {
  std::size_t n = std::wcslen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool IsRelativeSize(const std::wstring& size) {
  return EndsWith(size, L"%") || EndsWith(size, L"em") || EndsWith(size, L"ex");
}

bool NoInlineValue(const std::wstring& value) { return value.empty() || vl::EqualsNoCase(value, kUndefined); }

void StepSize(ICommandContext& context, const Visit& visit, int n) {
  IHTMLElement* e = visit.element.get();
  std::wstring own = GetProperty(e, L"fontSize", kPropertyInlineOnly);
  context.savedValues.push_back(own);
  std::wstring size = GetProperty(e, L"fontSize", 0);
  if (visit.mode == Mode::kDescendant && IsRelativeSize(size)) size.clear();  // follows its parent
  // A selected element whose relative size is not its own inline value starts from 100%; an inline
  // 120% is stepped from 120%.
  if (visit.mode == Mode::kSelected && IsRelativeSize(size) && NoInlineValue(own)) size = L"100%";
  SetProperty(e, L"fontSize", StepFontSize(size, n), 0);
}

void StepWeight(ICommandContext& context, const Visit& visit, int n) {
  IHTMLElement* e = visit.element.get();
  std::wstring own = GetProperty(e, L"fontWeight", kPropertyInlineOnly);
  context.savedValues.push_back(own);
  std::wstring weight = GetProperty(e, L"fontWeight", 0);
  // Without an inline weight a selected element starts from normal: a step of 100 gives 500, even
  // where the page shows it at 700.
  if (visit.mode == Mode::kSelected && NoInlineValue(own)) weight = L"normal";
  // The old value is already saved, so skipping the write keeps savedValues aligned with the walk.
  if (weight == L"bolder" || weight == L"lighter") return;
  SetProperty(e, L"fontWeight", SteppedWeight(weight, n), 0);
}

}  // namespace

std::optional<int> RelativeStep(const std::wstring& argument) {
  if (argument.empty() || (argument[0] != L'+' && argument[0] != L'-')) return std::nullopt;
  // Parsing stops at the first non-digit, so "+10%" gives 10 and a lone "+" gives 0. The clamp
  // comes before the narrowing to int.
  long n = std::wcstol(argument.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(n, -100000, 100000));
}

std::vector<ComPtr<IHTMLElement>> Targets(const ICommandContext& context) {
  if (!context.elements.empty()) return context.elements;
  std::vector<ComPtr<IHTMLElement>> targets;
  if (ComPtr<IHTMLElement> body = context.Body()) targets.push_back(body);
  return targets;
}

std::vector<Visit> SubtreeWalk(const ICommandContext& context) {
  std::vector<Visit> order;
  Mode rootMode = context.elements.empty() ? Mode::kPage : Mode::kSelected;
  struct Frame {
    ComPtr<IHTMLElement> element;
    Mode mode;
    std::vector<ComPtr<IHTMLElement>> children;  // last to first still to visit, from the back
  };
  // For a body holding a and b, with c inside b, the order is c, b, a, body. A child's size is
  // thus read before its parent's new size could be inherited.
  for (auto& target : Targets(context)) {
    std::vector<Frame> stack;
    stack.push_back({target, rootMode, dom::ChildrenOf(target.get())});
    while (!stack.empty()) {
      // This reference points into the stack, and the push_back below may move the frames, so top
      // must not be used after it.
      Frame& top = stack.back();
      if (top.children.empty()) {
        order.push_back({top.element, top.mode});
        stack.pop_back();
        continue;
      }
      ComPtr<IHTMLElement> child = std::move(top.children.back());
      top.children.pop_back();
      if (!child || IsOverlay(child.get())) continue;
      std::vector<ComPtr<IHTMLElement>> grandchildren = dom::ChildrenOf(child.get());
      stack.push_back({child, Mode::kDescendant, std::move(grandchildren)});
    }
  }
  return order;
}

void StepFontSizes(ICommandContext& context, int n) {
  for (const Visit& visit : SubtreeWalk(context)) StepSize(context, visit, n);
}

void StepFontWeights(ICommandContext& context, int n) {
  for (const Visit& visit : SubtreeWalk(context)) StepWeight(context, visit, n);
}

void RestoreWalk(ICommandContext& context, const std::wstring& name) {
  for (const Visit& visit : SubtreeWalk(context)) context.Restore(visit.element.get(), name, 0);
}

std::wstring SteppedWeight(const std::wstring& weight, int n) {
  long base = 400;
  if (vl::EqualsNoCase(weight, L"bold")) {
    base = 700;
  } else if (!weight.empty() && std::iswdigit(weight[0])) {
    // The browser reports bold text as "700": stepping from 400 would make bold text thinner.
    base = std::wcstol(weight.c_str(), nullptr, 10);
  }
  long v = base + n;
  // Bold plus 300 makes 1000 and is held at 900; 400 minus 400 makes 0 and is raised to 100.
  if (v >= 900) v = 900;
  if (v < 100) v = 100;
  return std::to_wstring(v);
}

}  // namespace textsteps
