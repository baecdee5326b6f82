// Message boxes: the buttons the type names, answered by the UI driver.
#include <vector>

#include "vl/text.h"
#include "vl/uidriver.h"
#include "vl/windialogs.h"

namespace {

struct Button {
  int id;
  const wchar_t* caption;
};

// MessageBoxW indexes this list with the default-button number, so the order here decides which
// button that number picks. The list is never empty: MB_OK and any unlisted type give a single OK,
// which keeps index 0 valid.
std::vector<Button> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, L"Abort"}, {IDRETRY, L"Retry"}, {IDIGNORE, L"Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}};
    case MB_YESNO:
      return {{IDYES, L"Yes"}, {IDNO, L"No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, L"Retry"}, {IDCANCEL, L"Cancel"}};
    case MB_CANCELTRYCONTINUE:
      return {{IDCANCEL, L"Cancel"}, {IDTRYAGAIN, L"Try Again"}, {IDCONTINUE, L"Continue"}};
    default:
      return {{IDOK, L"OK"}};
  }
}

std::wstring WithoutAmpersands(const std::wstring& s) {
  std::wstring out;
  for (wchar_t c : s)
    if (c != L'&') out.push_back(c);
  return out;
}

}  // namespace

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  auto buttons = ButtonsOf(type);
  // The default button is stored in bits 8 to 11, so MB_DEFBUTTON2 (0x100) becomes index 1, which
  // is No for MB_YESNO. An index past the last button falls back to the first.
  std::size_t def = (type & MB_DEFMASK) >> 8;
  if (def >= buttons.size()) def = 0;
  vl::TranscriptEntry entry;
  entry.kind = vl::TranscriptEntry::Kind::MessageBox;
  entry.title = caption ? caption : L"Error";
  entry.text = text ? text : L"";
  entry.style = type;
  for (const auto& b : buttons) entry.buttons.push_back(b.caption);
  int result = buttons[def].id;
  auto answer = vl::UiDriver::Instance().TakeAnswer(vl::UiAnswer::Kind::Button, &entry.note);
  // A person is asked only when TakeAnswer gave nothing, and is handed the entry, so title, text
  // and buttons must be filled in before this.
  if (!answer) answer = vl::UiDriver::Instance().AskPerson(vl::UiAnswer::Kind::Button, entry);
  entry.scripted = answer.has_value();
  if (answer) {
    bool found = false;
    for (const auto& b : buttons) {
      // A nonzero id decides alone. Otherwise the text is compared without case or ampersands, so
      // "&yes" finds "Yes".
      bool match = answer->id ? b.id == answer->id : vl::EqualsNoCase(WithoutAmpersands(answer->text), b.caption);
      if (match) {
        result = b.id;
        found = true;
        break;
      }
    }
    // An unknown button is no failure: result still holds the default id, and the note records
    // what was asked for.
    if (!found) {
      std::wstring named = answer->id ? std::to_wstring(answer->id) : L"\"" + answer->text + L"\"";
      entry.note = L"no button " + named + L"; the default button was used";
    }
  }
  entry.result = result;
  vl::UiDriver::Instance().Record(std::move(entry));
  return result;
}
