/*
 * Turns a box, menu or dialog into JSON for the person's page, and the JSON reply back into a
 * UiAnswer. DescribeUi and AnswerFromJson both switch on the kind of the transcript entry, so a
 * reply has to be read against the entry it was described from. Control and menu item ids go out
 * unchanged and come back to name the target. A missing or wrongly typed field falls back to a
 * default, and nullopt means the reply holds no usable answer.
 */
#include "UiDescription.h"

#include "vl/text.h"

namespace shell::serve {
namespace {

using nlohmann::json;
using vl::TranscriptEntry;
using vl::UiAnswer;
using vl::DialogAction;

std::string U8(const std::wstring& s) { return vl::ToUtf8(s); }

json DescribeControl(const vl::ControlSnapshot& c) {
  json out = {{"id", c.id},           {"class", U8(c.className)}, {"text", U8(c.text)},      {"visible", c.visible},
              {"enabled", c.enabled}, {"checked", c.checked},     {"selection", c.selection}};
  // Starting from an explicit array makes a control without entries send [] instead of null.
  json entries = json::array();
  for (const auto& e : c.entries) entries.push_back(U8(e));
  out["entries"] = entries;
  out["rowChecks"] = c.rowChecks;
  json columns = json::array();
  for (const auto& col : c.columns) columns.push_back(U8(col));
  out["columns"] = columns;
  out["columnWidths"] = c.columnWidths;
  out["headerShown"] = c.headerShown;
  return out;
}

// Only a JSON integer counts: "3" and 3.0 both give the fallback.
int Int(const json& j, const char* key, int fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// Missing and empty text look the same to callers, so a "set" action without "text" sets an empty
// string.
std::wstring Text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? vl::FromUtf8(it->get<std::string>()) : std::wstring();
}

// Defaults to true, so a "check" action without "on" ticks the control.
bool On(const json& j) {
  auto it = j.find("on");
  return it == j.end() || !it->is_boolean() || it->get<bool>();
}

std::optional<DialogAction> ActionFromJson(const json& a) {
  if (!a.is_object()) return std::nullopt;
  const std::wstring kind = Text(a, "do");
  const int control = Int(a, "control", 0);
  // Zero also stands for a missing control id; only "press" may go on with it.
  if (control == 0 && kind != L"press") return std::nullopt;
  if (kind == L"set") return DialogAction::SetText(control, Text(a, "text"));
  if (kind == L"select") {
    const int index = Int(a, "index", -1);
    // A non-negative index wins over text: index 2 with text "B" selects by position 2, while no
    // index, or -1, selects by "B".
    return index >= 0 ? DialogAction::SelectEntryAt(control, index)
                      : DialogAction::SelectEntry(control, Text(a, "text"));
  }
  if (kind == L"check") return DialogAction::Check(control, On(a));
  if (kind == L"press") return DialogAction::Press(control);
  if (kind == L"row") return DialogAction::SelectRow(control, Int(a, "index", -1));
  if (kind == L"checkrow") return DialogAction::CheckRow(control, Int(a, "index", 0), On(a));
  if (kind == L"dblclick") return DialogAction::DoubleClickRow(control, Int(a, "index", 0));
  return std::nullopt;
}

}  // namespace

json DescribeUi(const TranscriptEntry& shown, POINT origin) {
  json out;
  switch (shown.kind) {
    case TranscriptEntry::Kind::MessageBox: {
      out = {{"kind", "box"}, {"title", U8(shown.title)}, {"text", U8(shown.text)}};
      json buttons = json::array();
      for (const auto& b : shown.buttons) buttons.push_back(U8(b));
      out["buttons"] = buttons;
      break;
    }
    case TranscriptEntry::Kind::Menu: {
      // Screen point to window coordinates: a menu at 400,300 with origin 100,50 is sent as
      // 300,250.
      out = {{"kind", "menu"}, {"x", shown.at.x - origin.x}, {"y", shown.at.y - origin.y}};
      json items = json::array();
      // The items go out as one flat list in order; depth carries the nesting.
      for (const auto& i : shown.items)
        items.push_back({{"depth", i.depth},
                         {"id", i.id},
                         {"text", U8(i.text)},
                         {"separator", i.separator},
                         {"checked", i.checked},
                         {"grayed", i.grayed},
                         {"submenu", i.submenu}});
      out["items"] = items;
      break;
    }
    case TranscriptEntry::Kind::Dialog:
    case TranscriptEntry::Kind::Shell: {
      out = {{"kind", "dialog"}, {"title", U8(shown.title)}, {"resource", shown.resource}};
      json controls = json::array();
      for (const auto& c : shown.controls) controls.push_back(DescribeControl(c));
      out["controls"] = controls;
      break;
    }
  }
  return out;
}

std::optional<UiAnswer> AnswerFromJson(const json& answer, const TranscriptEntry& shown) {
  if (!answer.is_object()) return std::nullopt;
  UiAnswer out;
  switch (shown.kind) {
    case TranscriptEntry::Kind::MessageBox:
      out.kind = UiAnswer::Kind::Button;
      out.text = Text(answer, "button");
      if (out.text.empty()) return std::nullopt;  // closed: the box's own default
      return out;
    case TranscriptEntry::Kind::Menu:
      out.kind = UiAnswer::Kind::Menu;
      out.id = Int(answer, "item", 0);
      if (out.id <= 0) return std::nullopt;
      return out;
    case TranscriptEntry::Kind::Dialog:
    case TranscriptEntry::Kind::Shell: {
      out.kind = UiAnswer::Kind::Dialog;
      out.id = Int(answer, "end", 0);
      auto it = answer.find("actions");
      // Entries that cannot be read are skipped and the rest keep their order, so one bad action
      // does not reject the reply.
      if (it != answer.end() && it->is_array())
        for (const auto& a : *it)
          if (auto action = ActionFromJson(a)) out.actions.push_back(*action);
      // Either half is enough: "end" 1 with no actions is an answer, and so are actions with no
      // "end". With neither, nothing was answered.
      if (out.id == 0 && out.actions.empty()) return std::nullopt;
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace shell::serve
