/*
 * Hides elements by tag, then strips background images; Undo goes through the same tags and then
 * the backgrounds, matching the order in which Execute applied them.
 */
#include "commands/RemoveImageCommand.h"

namespace {
constexpr const wchar_t* kImageTags[] = {L"img", L"object", L"embed", L"applet"};
}

void RemoveImageCommand::Execute() {
  context.savedValues.clear();
  for (const wchar_t* tag : kImageTags) context.ApplyToTag(tag, L"display", L"none", 0);
  context.ApplyToAll(L"backgroundImage", L"none", 0);
}

void RemoveImageCommand::Undo() {
  for (const wchar_t* tag : kImageTags) context.RestoreTag(tag, L"display", 0);
  context.RestoreAll(L"backgroundImage", 0);
}
