// Dialogs from templates; a modal dialog is played by the UI driver inside its own message loop.
#include "Controls.h"
#include "MessageQueue.h"
#include "ModuleResources.h"
#include "ResourceScript.h"
#include "vl/text.h"
#include "vl/uidriver.h"

using namespace vl::win;

namespace {

// The wait starts afresh with each message in WaitForEnd, so this bounds a stretch of silence and
// not the whole run of the dialog.
constexpr auto kIdleLimit = std::chrono::seconds(2);

// The thick frame is tested first, so a resizable window counts 4 even when it also has a thin
// border. WS_CAPTION contains WS_BORDER, so a plain captioned dialog gets 1.
int Border(DWORD style) { return (style & WS_THICKFRAME) ? 4 : (style & (WS_BORDER | WS_DLGFRAME)) ? 1 : 0; }

HWND FirstTabStop(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if ((GetWindowLongPtrW(c, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(c) && IsWindowVisible(c)) return c;
  return nullptr;
}

// The buffer has room for the terminator; the resize then cuts it to the length really copied,
// which drops the terminator as well.
std::wstring TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  s.resize(static_cast<std::size_t>(GetWindowTextW(h, s.data(), n + 1)));
  return s;
}

// Creates the window hidden, then its controls, then sends WM_INITDIALOG, and shows the result
// last. Returns null when the template is missing or malformed, when a window cannot be created,
// or when the dialog was destroyed during WM_INITDIALOG.
HWND Build(HMODULE module, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  const Resource* r = FindModuleResource(module, ResourceName{5, L""}, ResourceName::FromPointer(name));
  DialogTemplate t;
  if (!r || !ParseDialogTemplate(r->bytes, &t)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  EnsureSystemClasses();
  // WS_VISIBLE is held back so that a half-built dialog does not appear; the template's own flag
  // is consulted again at the end.
  DWORD style = (t.style & ~WS_VISIBLE) | ((t.style & WS_CHILD) ? 0 : WS_POPUP);
  int border = Border(style);
  int caption = ((style & WS_CAPTION) == WS_CAPTION) ? 20 : 0;
  POINT origin{};
  if (owner) ClientToScreen(owner, &origin);
  // The template gives the client size, so the frame is added: a captioned dialog with a border of
  // 1 grows by 2 in width and by 2 + 20 = 22 in height.
  HWND dialog = CreateWindowExW(t.exStyle, L"#32770", t.title.c_str(), style, origin.x + DialogUnitsX(t.x),
                                origin.y + DialogUnitsY(t.y), DialogUnitsX(t.cx) + 2 * border,
                                DialogUnitsY(t.cy) + 2 * border + caption, owner, nullptr, module, nullptr);
  if (!dialog) return nullptr;
  // Attached before WM_INITDIALOG is sent, because EndDialog fails on a window without this data
  // and a procedure may end the dialog while it initializes.
  auto data = EnsureData<DialogData>(dialog);
  data->modal = modal;
  data->resource = r->name.id;
  // DefDlgProcW looks the procedure up for each message, so the caller's code sees none from the
  // dialog's own creation but can see those sent while the controls are made.
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  for (const auto& c : t.controls) {
    HWND h = CreateWindowExW(c.exStyle, c.className.c_str(), c.text.c_str(), c.style | WS_CHILD, DialogUnitsX(c.x),
                             DialogUnitsY(c.y), DialogUnitsX(c.cx), DialogUnitsY(c.cy), dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), module, nullptr);
    if (!h) {  // a template naming a class nobody registered cannot be shown
      // Destroying comes before SetLastError, so that the clean-up cannot overwrite the error the
      // caller reads.
      DestroyWindow(dialog);
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
  }
  HWND focus = FirstTabStop(dialog);
  // A nonzero answer asks for the default focus; zero means the procedure has placed it itself.
  // The handler may also have destroyed the control, hence the IsWindow test.
  if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && focus && IsWindow(focus))
    SetFocus(focus);
  if (IsWindow(dialog) && (t.style & DS_CENTER)) vl::CenterWindow(dialog, owner);
  // A modal dialog is shown even if its template lacks WS_VISIBLE. One that called EndDialog
  // during WM_INITDIALOG stays hidden.
  if (IsWindow(dialog) && (modal || (t.style & WS_VISIBLE)) && !data->ended) ShowWindow(dialog, SW_SHOW);
  return IsWindow(dialog) ? dialog : nullptr;
}

// A window without dialog data counts as ended, so the loops below also stop when the dialog has
// been destroyed.
bool Ended(HWND dialog) {
  auto d = DataOf<DialogData>(dialog);
  return !d || d->ended;
}

// Serves what is already queued (posted messages, calls from other threads) without waiting.
void Pump(HWND dialog) {
  MSG msg;
  // The end is tested before a message is removed, so what is still queued when the dialog ends is
  // left for the outer loop.
  while (!Ended(dialog) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {  // as modal loops do: end, and let the outer loop see the quit
      PostQuitMessage(static_cast<int>(msg.wParam));
      EndDialog(dialog, IDCANCEL);
      return;
    }
    // IsDialogMessageW dispatches the dialog's own messages itself; what it declines belongs to
    // other windows of the thread and is dispatched here.
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// After the script: the dialog may still be finishing (a timer, a posted message); a dialog that goes
// quiet without ending is closed so that the caller never hangs.
void WaitForEnd(HWND dialog, vl::TranscriptEntry* entry) {
  while (!Ended(dialog)) {
    MSG msg;
    if (!NextMessage(&msg, nullptr, 0, 0, vl::Apartment::Clock::now() + kIdleLimit)) {
      entry->note += entry->note.empty() ? L"" : L"; ";
      entry->note += L"the dialog did not end; closed by the driver";
      EndDialog(dialog, IDCANCEL);
      return;
    }
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      EndDialog(dialog, IDCANCEL);
      return;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// Plays one dialog to its end and records it. A scripted answer is used if there is one, otherwise
// a person is asked. The dialog window must outlive this call, since its data is read at the end.
INT_PTR RunModal(HWND dialog) {
  vl::TranscriptEntry entry;
  entry.kind = vl::TranscriptEntry::Kind::Dialog;
  entry.title = TextOf(dialog);
  entry.resource = DataOf<DialogData>(dialog)->resource;
  entry.controls = SnapshotControls(dialog);
  Pump(dialog);
  vl::UiDriver& driver = vl::UiDriver::Instance();
  auto answer = driver.TakeAnswer(vl::UiAnswer::Kind::Dialog, &entry.note);
  const bool byPerson = !answer;
  if (byPerson) answer = driver.AskPerson(vl::UiAnswer::Kind::Dialog, entry);
  entry.scripted = answer.has_value();
  while (answer) {
    for (const auto& action : answer->actions) {
      // An earlier action may have ended the dialog; the remaining ones are then dropped and do
      // not appear in the record.
      if (Ended(dialog)) break;
      std::wstring reason;
      std::wstring said = DescribeAction(action);
      // A refused action is noted with its reason, and the next one is still tried.
      if (!PerformAction(dialog, action, &reason)) said += L" (refused: " + reason + L")";
      entry.actions.push_back(said);
      // Lets the messages this action posted take effect before the next action looks at the
      // controls.
      Pump(dialog);
    }
    if (!Ended(dialog) && answer->id) {
      entry.actions.push_back(L"press " + std::to_wstring(answer->id));
      ClickButton(dialog, answer->id);
      Pump(dialog);
    }
    // A scripted answer gets one round; a person is asked again with fresh controls.
    if (!byPerson || Ended(dialog)) break;
    // A person goes on with the dialog as it now is, until it ends or they leave it.
    vl::TranscriptEntry now = entry;
    now.controls = SnapshotControls(dialog);
    answer = driver.AskPerson(vl::UiAnswer::Kind::Dialog, now);
  }
  // Still open after the answers: Cancel is pressed as a user would, which gives the procedure a
  // chance to clean up before WaitForEnd resorts to closing it.
  if (!Ended(dialog)) {
    entry.actions.push_back(L"escape");
    ClickButton(dialog, IDCANCEL);
    Pump(dialog);
  }
  WaitForEnd(dialog, &entry);
  entry.final = SnapshotControls(dialog);
  entry.result = DataOf<DialogData>(dialog)->result;
  vl::UiDriver::Instance().Record(std::move(entry));
  // Read from the dialog again because the entry has been moved away. EndDialog merely hides the
  // window, so the data is still there.
  return DataOf<DialogData>(dialog)->result;
}

}  // namespace

// Returns the value given to EndDialog, or -1 when the dialog could not be built. An owner that is
// no longer a window is treated as none.
INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
  if (owner && !IsWindow(owner)) owner = nullptr;
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  // Remembered so that a dialog opened over an already disabled window, as with nested modal
  // dialogs, does not enable it too early.
  bool ownerWasEnabled = root && IsWindowEnabled(root);
  if (ownerWasEnabled) EnableWindow(root, FALSE);  // modal: the owner takes no input meanwhile
  HWND dialog = Build(module, templateName, owner, proc, initParam, true);
  INT_PTR result = -1;
  if (dialog) {
    result = RunModal(dialog);
    DestroyWindow(dialog);
  }
  if (ownerWasEnabled && IsWindow(root)) EnableWindow(root, TRUE);
  return result;
}

// Returns at once without a message loop: the caller dispatches the messages and destroys the
// window, which EndDialog would just hide.
HWND CreateDialogParamW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
  return Build(module, templateName, owner, proc, initParam, false);
}
