// What the body-replacing commands share: copying and swapping the page body, the page style a
// readable page takes, and text made safe to place into markup.
#pragma once

#include <string>

#include "commands/ICommandContext.h"

namespace readable {

// A shallow copy of the node, null when it cannot be made.
ComPtr<IHTMLDOMNode> ShallowCopy(IHTMLDOMNode* node);
// Puts replacement where the document's current body is; that body's node, or null without one.
ComPtr<IHTMLDOMNode> SwapBody(ICommandContext& context, IHTMLDOMNode* replacement);
// Takes the readable body out and the saved one back in (the Undo of every body-replacing command).
void RestoreSavedBody(ICommandContext& context);

// How "default" is recognised: Grab takes it exactly (a style may be named "Default"), the Format
// entry in any letter case.
enum class DefaultNameCase { Exact, Ignored };
// "" and "default" name the user's chosen style; every other name stands as it is.
std::wstring ResolveStyleName(const std::wstring& name, DefaultNameCase rule = DefaultNameCase::Exact);
// The page's own sheets switched off and the style's CSS inserted; nothing for an empty text.
void ApplyStyleText(ICommandContext& context, const std::wstring& name, const std::wstring& text);
void RemoveStyleText(ICommandContext& context);

// Text as element content, and as a double-quoted attribute value.
std::wstring EscapeText(const std::wstring& text);
std::wstring EscapeAttribute(const std::wstring& text);

}  // namespace readable
