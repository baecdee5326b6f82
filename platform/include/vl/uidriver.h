// The UI driver plays the user: when a message box, a pop-up menu or a dialog appears, it takes the next
// scripted answer; with none queued a message box gives its default button, a menu is dismissed (0) and a
// dialog is cancelled. Every appearance is appended to a transcript that tests and the shell read.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vl/wintypes.h"

namespace vl {

// One thing the user does inside a dialog before (or instead of) its final button.
struct DialogAction {
  enum class Kind {
    SetText,         // control's text (an edit box; a drop-down list selects the entry with that text)
    SelectEntry,     // drop-down list: the entry with `text`, or at `index` when text is empty
    Check,           // check box: ticked when `on`
    Press,           // a button (ends the dialog when its procedure says so)
    SelectRow,       // list view: select and focus row `index` (-1 clears the selection)
    CheckRow,        // list view: tick (`on`) or clear the row's check box
    DoubleClickRow,  // list view: double-click row `index`
  };
  Kind kind = Kind::Press;
  int control = 0;
  std::wstring text;
  int index = -1;
  bool on = true;

  static DialogAction SetText(int control, std::wstring text);
  static DialogAction SelectEntry(int control, std::wstring text);
  static DialogAction SelectEntryAt(int control, int index);
  static DialogAction Check(int control, bool on);
  static DialogAction Press(int control);
  static DialogAction SelectRow(int control, int row);
  static DialogAction CheckRow(int control, int row, bool on);
  static DialogAction DoubleClickRow(int control, int row);
};

struct UiAnswer {
  enum class Kind { Button, Menu, Dialog };
  Kind kind = Kind::Button;
  int id = 0;                         // button result (IDYES...), menu command, or the dialog's final button
  std::wstring text;                  // button caption ("Yes") or menu item text, used when id is 0
  std::vector<DialogAction> actions;  // dialogs: done in order before the final button
};

// A control of a dialog as the user saw it.
struct ControlSnapshot {
  int id = 0;
  std::wstring className;
  std::wstring text;
  bool visible = true;
  bool enabled = true;
  int checked = -1;                   // buttons with a check state: 0/1/2; -1 otherwise
  std::vector<std::wstring> entries;  // drop-down entries, or list-view rows (columns joined by " | ")
  std::vector<int> rowChecks;         // list view with check boxes: 1 checked, 0 not, per row
  int selection = -1;                 // selected entry/row
  // List view: column titles and widths, whether its header shows the titles, the LVS_EX_ styles
  // it draws with, and its client width (what the column widths share).
  std::vector<std::wstring> columns;
  std::vector<int> columnWidths;
  bool headerShown = false;
  DWORD extendedStyle = 0;
  int clientWidth = 0;
};

// A menu item as shown: depth gives the submenu nesting.
struct MenuItemSnapshot {
  int depth = 0;
  UINT id = 0;
  std::wstring text;
  bool separator = false;
  bool checked = false;
  bool grayed = false;
  bool submenu = false;
};

struct TranscriptEntry {
  enum class Kind { MessageBox, Menu, Dialog, Shell };
  Kind kind = Kind::MessageBox;
  std::wstring title;                 // caption, dialog title; for Shell the verb
  std::wstring text;                  // message text; for Shell the target and parameters
  UINT style = 0;                     // message-box type, menu flags
  POINT at;                           // menu position
  int resource = 0;                   // dialog template id when it had one
  std::vector<std::wstring> buttons;  // message-box buttons in order
  std::vector<MenuItemSnapshot> items;
  std::vector<ControlSnapshot> controls;  // dialog as shown after initialization
  std::vector<ControlSnapshot> final;     // dialog as it was when it ended
  std::vector<std::wstring> actions;      // what the driver did, in words
  bool scripted = false;                  // an answer from the script was used
  std::wstring note;                      // why a scripted answer was not usable, if so
  INT_PTR result = 0;                     // what the call returned
};

class UiDriver {
 public:
  static UiDriver& Instance();

  void QueueButton(int id);
  void QueueButton(std::wstring caption);
  void QueueMenu(UINT command);
  void QueueMenu(std::wstring itemText);
  void QueueDialog(std::vector<DialogAction> actions, int finalButton);
  void Queue(UiAnswer answer);
  // Lines such as `button Yes`, `button 6`, `menu 32771`, `menu Options...`,
  // `dialog set 207 Deutsch; select 209 None; check 206 off; row 213 2; checkrow 213 1 on; dblclick 213 0;
  // press 232; end 1`. False (and nothing queued) with a message naming the line when malformed.
  bool QueueScript(const std::string& text, std::string* error);
  void ClearAnswers();
  std::size_t PendingAnswers() const;

  std::vector<TranscriptEntry> Transcript() const;
  // A readable form, one block per entry (what `vellora` prints).
  std::string TranscriptText() const;
  void ClearTranscript();

  // A person who answers what appears when no scripted answer is queued (`vellora serve`). It is called
  // on the thread that shows the box, menu or dialog, which waits for the answer; nothing dismisses it.
  // A dialog asks again after each answer that did not end it (its controls as they are then).
  using Person = std::function<std::optional<UiAnswer>(const TranscriptEntry& shown)>;
  void SetPerson(Person person);
  bool HasPerson() const;

  // Used by the platform when something appears: the next answer of this kind, if it is the next one.
  std::optional<UiAnswer> TakeAnswer(UiAnswer::Kind kind, std::wstring* note);
  // The person's answer of that kind to what is shown; nothing without a person or when dismissed.
  std::optional<UiAnswer> AskPerson(UiAnswer::Kind kind, const TranscriptEntry& shown);
  void Record(TranscriptEntry entry);

 private:
  UiDriver() = default;
  mutable std::mutex mutex_;
  std::vector<UiAnswer> answers_;
  std::size_t next_ = 0;
  std::vector<TranscriptEntry> transcript_;
  std::shared_ptr<Person> person_;
};

std::string FormatTranscriptEntry(const TranscriptEntry& entry);

}  // namespace vl
