/*
 * Writes a new width to each target along with four properties that could hold it back, saving the
 * old values in the context so that Undo can restore them.
 */
#include "commands/ChangeWidthCommand.h"

#include "commands/TextSteps.h"
#include "document/ElementUtils.h"
#include "document/LengthStep.h"

namespace {
constexpr const wchar_t* kWidthProperties[] = {L"width", L"margin", L"left", L"maxWidth", L"minWidth"};
}

void ChangeWidthCommand::Execute() {
  context.savedValues.clear();
  std::optional<int> step = textsteps::RelativeStep(argument_);
  for (auto& target : textsteps::Targets(context)) {
    IHTMLElement* e = target.get();
    // A relative argument such as "+10" steps each target's own current width; other text is
    // written as it stands.
    std::wstring width = step ? StepLength(GetProperty(e, L"width", 0), *step) : argument_;
    context.SaveAndSet(e, L"width", width, 0);
    context.SaveAndSet(e, L"margin", width == L"100%" ? L"0" : L"auto", 0);
    context.SaveAndSet(e, L"left", L"", 0);
    context.SaveAndSet(e, L"maxWidth", L"10000px", 0);
    context.SaveAndSet(e, L"minWidth", L"0px", 0);
  }
}

void ChangeWidthCommand::Undo() {
  for (auto& target : textsteps::Targets(context))
    for (const wchar_t* name : kWidthProperties) context.Restore(target.get(), name, 0);
}
