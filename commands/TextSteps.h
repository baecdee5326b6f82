// What the text and width commands share: their argument, their targets, and the walk that steps
// font sizes and weights over whole subtrees.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/ICommandContext.h"

namespace textsteps {

// The step of a relative argument ("+1", "-100", "+10%"); none for an absolute one.
std::optional<int> RelativeStep(const std::wstring& argument);
// The selected elements, else the document's body alone (none without a body).
std::vector<ComPtr<IHTMLElement>> Targets(const ICommandContext& context);

enum class Mode { kSelected, kPage, kDescendant };
struct Visit {
  ComPtr<IHTMLElement> element;
  Mode mode;
};
// Each target's subtree, children (last to first, overlays and their subtrees left out) before
// their parent. Iterative, so a deeply nested page cannot exhaust the stack.
std::vector<Visit> SubtreeWalk(const ICommandContext& context);

// Saving the old inline value first, as the restore walk expects.
void StepFontSizes(ICommandContext& context, int n);
void StepFontWeights(ICommandContext& context, int n);
// The restore of either walk: the same elements in the same order.
void RestoreWalk(ICommandContext& context, const std::wstring& name);

// The weight that stepping gives: numeric weights count from themselves, "bold" from 700, any
// other keyword from 400; kept within 100 and 900.
std::wstring SteppedWeight(const std::wstring& weight, int n);

}  // namespace textsteps
