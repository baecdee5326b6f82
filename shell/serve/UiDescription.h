// Menus, message boxes and dialogs as the person's page draws them, and their answers back into the
// UI driver's terms.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "vl/uidriver.h"

namespace shell::serve {

// `origin` is the screen point of the tab window's top-left corner (menus are placed on the screen).
nlohmann::json DescribeUi(const vl::TranscriptEntry& shown, POINT origin);

// {"button": "OK"} for a box, {"item": 32771} for a menu (0 dismisses), {"actions": [...], "end": ID}
// for a dialog, where each action is {"do": "set"|"select"|"check"|"press"|"row"|"checkrow"|
// "dblclick", "control": ID, "text", "index", "on"}. Nothing when it cannot be read or leaves the thing
// dismissed.
std::optional<vl::UiAnswer> AnswerFromJson(const nlohmann::json& answer, const vl::TranscriptEntry& shown);

}  // namespace shell::serve
