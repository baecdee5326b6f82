// What the user sees of a language: the add-on's own menus and dialogs translated, and message boxes
// with their default caption, all read back from the UI driver's transcript.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "settings/LanguagePack.h"
#include "settings/Messages.h"
#include "vl/com.h"
#include "vl/text.h"
#include "vl/uidriver.h"
#include "vl/win.h"

namespace {

// Takes the module from the address of one of the add-on's own functions, so that menus, dialogs
// and the icon are looked up wherever that code was linked in, without naming a file.
HMODULE Addon() { return vl::ModuleOf(reinterpret_cast<const void*>(&ListLanguages)); }

LRESULT PlainProc(HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProcW(h, msg, w, l); }

// Carries the section name into the dialog procedure and the result of LocalizeDialog back out.
// The -2 is neither a count nor the -1 for a missing section, so it shows that WM_INITDIALOG never
// came.
struct DialogRun {
  const wchar_t* section;
  int localized = -2;
};

// Localizes during WM_INITDIALOG, when the controls exist but the dialog has not been shown, so
// the transcript gets the translated texts. OK and Cancel close the dialog with their own id,
// which becomes the result of DialogBoxParamW.
INT_PTR LocalizingProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    // The pointer leads to a local variable of ShowDialog. It stays valid because DialogBoxParamW
    // returns only after the dialog has ended.
    auto* run = reinterpret_cast<DialogRun*>(l);
    run->localized = LanguagePack::Instance().LocalizeDialog(dlg, run->section);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    EndDialog(dlg, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

// The pack and the UI driver are single instances shared by all tests here. SetUp therefore
// empties the driver's answers and transcript, and TearDown resets the pack, or a language loaded
// by one test would translate the menus of the next.
class LanguageUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    driver().ClearAnswers();
    driver().ClearTranscript();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"VlLangOwner";
    RegisterClassExW(&wc);
    // This window owns the dialogs, menus and message boxes that the tests open.
    owner_ = CreateWindowExW(0, L"VlLangOwner", L"IE", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                             nullptr);
    dir_ = std::filesystem::temp_directory_path() / ("vl-langui-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    LanguagePack::Instance().Reset();
    DestroyWindow(owner_);
    std::filesystem::remove_all(dir_);
    CoUninitialize();
  }
  static vl::UiDriver& driver() { return vl::UiDriver::Instance(); }
  // Load also returns 0 for a file it could not read, so the name is checked as well: it is the
  // base name of the file in use. A failed ASSERT here leaves only this helper, and the test that
  // called it goes on.
  void UseLanguage(const std::string& xml) {
    std::filesystem::path path = dir_ / "Test.xml";
    std::ofstream(path, std::ios::binary) << xml;
    ASSERT_EQ(LanguagePack::Instance().Load(path.wstring()), 0);
    ASSERT_EQ(LanguagePack::Instance().Name(), L"Test");
  }
  // Loads a language file from the data directory of the build tree, so these tests check the real
  // translations and not a sample.
  void UseShipped(const char* name) {
    std::wstring path =
        std::filesystem::path(std::string(VL_BINARY_DIR) + "/data/languages/" + name + ".xml").wstring();
    ASSERT_EQ(LanguagePack::Instance().Load(path), 0);
    ASSERT_EQ(LanguagePack::Instance().Name(), std::filesystem::path(name).wstring());
  }
  // Shows the dialog resource localized with section; the transcript entry as the user saw it.
  vl::TranscriptEntry ShowDialog(int id, const wchar_t* section, int* localized = nullptr) {
    DialogRun run{section};
    INT_PTR result =
        DialogBoxParamW(Addon(), MAKEINTRESOURCEW(id), owner_, LocalizingProc, reinterpret_cast<LPARAM>(&run));
    // The callers queue no button for a dialog, and it is then expected to end with Cancel.
    EXPECT_EQ(result, IDCANCEL);
    if (localized) *localized = run.localized;
    auto transcript = driver().Transcript();
    // The transcript grows with every window shown, so the last entry belongs to this dialog. An
    // empty transcript gives an empty entry, since back() needs at least one element.
    if (transcript.empty()) return {};
    return transcript.back();
  }
  // Tracks the first pop-up of a menu resource, localized with section.
  vl::TranscriptEntry ShowMenu(int id, const wchar_t* section, int* localized = nullptr) {
    // LoadMenuW returns the bar, and the pop-up to show is its first submenu. The pop-up belongs
    // to the bar, so destroying the bar at the end frees both.
    HMENU bar = LoadMenuW(Addon(), MAKEINTRESOURCEW(id));
    EXPECT_TRUE(bar);
    if (!bar) return {};
    HMENU popup = GetSubMenu(bar, 0);
    // This has to come before TrackPopupMenu, because the transcript records the texts as they are
    // when the menu opens.
    int n = LanguagePack::Instance().LocalizeMenu(popup, section);
    if (localized) *localized = n;
    TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL, 10, 10, 0, owner_, nullptr);
    DestroyMenu(bar);
    auto transcript = driver().Transcript();
    return transcript.empty() ? vl::TranscriptEntry{} : transcript.back();
  }
  HWND owner_ = nullptr;
  std::filesystem::path dir_;
};

// Returns the text of the first control with this id. For a missing control it returns a marker
// with the id, so the failed comparison says which control was not there.
std::wstring TextOf(const vl::TranscriptEntry& e, int id) {
  for (const auto& c : e.controls)
    if (c.id == id) return c.text;
  return L"<no control " + std::to_wstring(id) + L">";
}

// Keeps the order of the controls and includes those without text, so a whole dialog can be
// compared with one list.
std::vector<std::wstring> TextsOf(const vl::TranscriptEntry& e) {
  std::vector<std::wstring> texts;
  for (const auto& c : e.controls) texts.push_back(c.text);
  return texts;
}

// The part of a menu entry that the tests compare; checked and grayed states are read from the
// transcript directly.
struct Item {
  UINT id;
  std::wstring text;
  bool separator;
};
// Separators are reduced to id 0 and no text, so each of them equals kSep whatever the transcript
// holds for it.
std::vector<Item> ItemsOf(const vl::TranscriptEntry& e) {
  std::vector<Item> items;
  for (const auto& i : e.items) items.push_back({i.separator ? 0 : i.id, i.separator ? L"" : i.text, i.separator});
  return items;
}
bool operator==(const Item& a, const Item& b) { return a.id == b.id && a.text == b.text && a.separator == b.separator; }
// GoogleTest finds this by its name and argument type, and uses it to print an Item when a
// comparison fails.
void PrintTo(const Item& i, std::ostream* os) { *os << i.id << " " << vl::ToUtf8(i.text); }

const Item kSep{0, L"", true};

// The ids are written out as numbers, so a resource whose ids or order change fails here even if
// its texts are still right.
TEST_F(LanguageUiTest, MenusInEnglishCarryTheirIds) {
  EXPECT_EQ(ItemsOf(ShowMenu(209, L"Menu::Toolbox")), (std::vector<Item>{{32814, L"Themes", false},
                                                                         {32785, L"Languages", false},
                                                                         kSep,
                                                                         {32771, L"Options...", false},
                                                                         {32773, L"Check For Updates...", false},
                                                                         kSep,
                                                                         {32830, L"Removed Content...", false},
                                                                         {32831, L"Remember Removals", false},
                                                                         {32832, L"Apply Remembered Removals", false},
                                                                         kSep,
                                                                         {32777, L"Home", false},
                                                                         {32775, L"Help", false},
                                                                         {32776, L"About", false}}));
  int localized = 0;
  EXPECT_EQ(ItemsOf(ShowMenu(210, L"Menu::Highlight", &localized)),
            (std::vector<Item>{{32803, L"Select More", false},
                               {32802, L"Select Less", false},
                               kSep,
                               {32799, L"Delete", false},
                               {32808, L"Clear", false},
                               kSep,
                               {32821, L"Isolate", false},
                               {32804, L"Grab", false},
                               kSep,
                               {32820, L"Send by Email", false},
                               {32818, L"Send to OneNote", false}}));
  EXPECT_EQ(localized, -1) << "the built-in English has no sections";
}

// Of the six entries, four replace something: Select More, the second Delete, Nested and Inner.
// The lower-case select less matches nothing, and the first Delete is passed over because its
// translation is empty.
TEST_F(LanguageUiTest, MenuItemsTranslateExactlyAndKeepIdsStatesAndSubmenus) {
  UseLanguage(
      "<language><section name='menu::highlight'>"
      "<item lang1='Select More' lang2='Mehr'/><item lang1='select less' lang2='not this case'/>"
      "<item lang1='Delete' lang2=''/><item lang1='Delete' lang2='Löschen'/>"
      "<item lang1='Nested' lang2='Verschachtelt'/><item lang1='Inner' lang2='Innen'/>"
      "</section></language>");
  HMENU bar = LoadMenuW(Addon(), MAKEINTRESOURCEW(210));
  ASSERT_TRUE(bar);
  HMENU popup = GetSubMenu(bar, 0);
  // A state is set on two items before localizing, to show that replacing a text does not clear
  // the check mark or the grayed state.
  CheckMenuItem(popup, 32803, MF_BYCOMMAND | MF_CHECKED);
  EnableMenuItem(popup, 32799, MF_BYCOMMAND | MF_GRAYED);
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 500, L"Inner");
  // With MF_POPUP the submenu becomes part of the pop-up and is destroyed together with it, so it
  // needs no DestroyMenu of its own.
  AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"Nested");
  EXPECT_EQ(LanguagePack::Instance().LocalizeMenu(popup, L"Menu::Highlight"), 4);
  TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL, 0, 0, 0, owner_, nullptr);
  DestroyMenu(bar);
  auto shown = driver().Transcript().back().items;
  // The transcript lists a submenu's items right after the entry that opens it: 11 entries from
  // the resource, then Nested at index 11 and Inner at index 12 with depth 1.
  ASSERT_EQ(shown.size(), 13u);
  EXPECT_EQ(shown[0].text, L"Mehr");
  EXPECT_EQ(shown[0].id, 32803u);
  EXPECT_TRUE(shown[0].checked);
  EXPECT_EQ(shown[1].text, L"Select Less");
  EXPECT_EQ(shown[3].text, L"Löschen");
  EXPECT_EQ(shown[3].id, 32799u);
  EXPECT_TRUE(shown[3].grayed);
  EXPECT_EQ(shown[11].text, L"Verschachtelt");
  EXPECT_TRUE(shown[11].submenu);
  EXPECT_EQ(shown[12].depth, 1);
  EXPECT_EQ(shown[12].text, L"Innen");
  EXPECT_EQ(shown[12].id, 500u);
  EXPECT_EQ(LanguagePack::Instance().LocalizeMenu(popup, L"Menu::Toolbox"), -1);
}

TEST_F(LanguageUiTest, DialogsShowTheirControlsAndTranslateWithCaption) {
  auto options = ShowDialog(212, L"Dialog::Options");
  EXPECT_EQ(options.resource, 212);
  EXPECT_EQ(options.title, L"Options");
  // The empty texts are controls that have no caption of their own, such as the combo boxes
  // checked below. They stay in the list so that a control that moves or goes missing is noticed.
  EXPECT_EQ(TextsOf(options), (std::vector<std::wstring>{L"User Interface:",
                                                         L"Language:",
                                                         L"",
                                                         L"Theme:",
                                                         L"",
                                                         L"Style:",
                                                         L"Default grab style:",
                                                         L"",
                                                         L"Check Update:",
                                                         L"Automatically check for newer versions every week",
                                                         L"Print:",
                                                         L"Link addresses:",
                                                         L"",
                                                         L"Paper:",
                                                         L"",
                                                         L"Margin (mm):",
                                                         L"",
                                                         L"Title, address, date and page numbers on every page",
                                                         L"Reset",
                                                         L"OK",
                                                         L"Cancel"}));
  for (int id : {207, 208, 209}) {
    const vl::ControlSnapshot* c = nullptr;
    for (const auto& s : options.controls)
      if (s.id == id) c = &s;
    ASSERT_TRUE(c) << id;
    EXPECT_EQ(c->className, L"ComboBox");
  }
  EXPECT_EQ(TextOf(options, 206), L"Automatically check for newer versions every week");

  auto about = ShowDialog(215, L"Dialog::About");
  EXPECT_EQ(about.title, L"About");
  // The placeholders between # signs appear as they stand in the resource, because LocalizingProc
  // only translates and fills nothing in.
  EXPECT_EQ(TextOf(about, 202), L"Product: #ProductName#\nVersion: #ProductVersion#\n\n#LegalCopyright#");
  EXPECT_EQ(TextOf(about, 204), L"Check For Updates...");

  auto grab = ShowDialog(222, L"Dialog::Grab");
  EXPECT_EQ(grab.title, L"Grab Links");
  EXPECT_EQ(TextOf(grab, 213), L"");
  std::vector<std::pair<int, std::wstring>> buttons = {
      {232, L"Up"},           {233, L"Down"},  {234, L"Check All"}, {235, L"Uncheck All"},
      {236, L"Hide Uncheck"}, {237, L"Reset"}, {1, L"OK"},          {2, L"Cancel"}};
  for (const auto& [id, text] : buttons) EXPECT_EQ(TextOf(grab, id), text);

  // The replaced count includes the caption. In the first case Up and the title change, which
  // makes 2. In the second, two entries could serve as the title but only the first is used, so it
  // is again 2 and not 3. An empty translation is not counted, which leaves 1.
  struct Case {
    const char* what;
    const char* items;
    const wchar_t* title;
    const wchar_t* up;
    int replaced;
  } cases[] = {
      {"#caption# retitles", "<item lang1='Up' lang2='Hoch'/><item lang1='#caption#' lang2='Links holen'/>",
       L"Links holen", L"Hoch", 2},
      {"an empty lang1 retitles too, the first one wins",
       "<item lang2='Erste'/><item lang1='#caption#' lang2='Zweite'/><item lang1='Up' lang2='Hoch'/>", L"Erste",
       L"Hoch", 2},
      {"an empty translation leaves the title", "<item lang1='#caption#' lang2=''/><item lang1='Up' lang2='Hoch'/>",
       L"Grab Links", L"Hoch", 1},
      {"texts compare exactly", "<item lang1='up' lang2='Hoch'/>", L"Grab Links", L"Up", 0},
  };
  for (const auto& c : cases) {
    // The section is written in capitals while the dialog asks for Dialog::Grab, so each case also
    // relies on section names matching in any case.
    UseLanguage(std::string("<language><section name='DIALOG::GRAB'>") + c.items + "</section></language>");
    int replaced = -2;
    auto shown = ShowDialog(222, L"Dialog::Grab", &replaced);
    EXPECT_EQ(shown.title, c.title) << c.what;
    EXPECT_EQ(replaced, c.replaced) << c.what;
    EXPECT_EQ(TextOf(shown, 232), c.up) << c.what;
  }
  // The pack still holds the file of the last case, whose only section is for the Grab dialog.
  // Options thus gets -1, unlike the 0 of a section that exists but has no matching text.
  int replaced = 0;
  ShowDialog(212, L"Dialog::Options", &replaced);
  EXPECT_EQ(replaced, -1) << "no such section";
}

TEST_F(LanguageUiTest, ShippedGermanTranslatesEveryResourceText) {
  UseShipped("Deutsch");
  auto options = ShowDialog(212, L"Dialog::Options");
  EXPECT_EQ(options.title, L"Optionen");
  EXPECT_EQ(TextOf(options, 237), L"Zurücksetzen");
  auto about = ShowDialog(215, L"Dialog::About");
  EXPECT_EQ(TextOf(about, 202), L"Produkt: #ProductName#\nVersion: #ProductVersion#\n\n#LegalCopyright#");
  // Every text the dialogs show changes in German (OK stays OK), the caption too.
  for (auto [id, section] : {std::pair{212, L"Dialog::Options"},
                             {215, L"Dialog::About"},
                             {222, L"Dialog::Grab"},
                             {245, L"Dialog::Removals"}}) {
    // Without this the dialog would come up in German again and be compared with itself. The
    // built-in texts are shown first, then the same dialog in German.
    LanguagePack::Instance().Reset();
    auto english = ShowDialog(id, section);
    UseShipped("Deutsch");
    auto german = ShowDialog(id, section);
    EXPECT_NE(german.title, english.title);
    // The loop below reads both lists by the same index, so their lengths must agree before it
    // starts.
    ASSERT_EQ(german.controls.size(), english.controls.size());
    for (std::size_t i = 0; i < english.controls.size(); ++i) {
      const std::wstring& en = english.controls[i].text;
      if (!en.empty() && en != L"OK") {
        EXPECT_NE(german.controls[i].text, en) << "untranslated " << vl::ToUtf8(en);
      }
    }
  }
  for (auto [id, section] : {std::pair{209, L"Menu::Toolbox"}, {210, L"Menu::Highlight"}}) {
    // LocalizeMenu returns the number of texts it replaced. If that equals the number of entries
    // that are not separators, no item was left without a translation.
    int localized = 0;
    auto shown = ShowMenu(id, section, &localized);
    int texts = 0;
    for (const auto& item : shown.items) texts += item.separator ? 0 : 1;
    EXPECT_EQ(localized, texts) << section;
  }
  EXPECT_EQ(ItemsOf(ShowMenu(210, L"Menu::Highlight"))[0], (Item{32803, L"Mehr auswählen", false}));
}

TEST_F(LanguageUiTest, MessageBoxesHaveTheProductCaptionAndTranslate) {
  // One answer is queued, for the first box. The other two have only an OK button and return IDOK
  // without one.
  driver().QueueButton(IDCANCEL);
  // The empty second argument is the caption, and ShowMessage puts the default one in its place.
  EXPECT_EQ(ShowMessage(owner_, L"", L"Please close other embedded toolbar.", MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);
  EXPECT_EQ(ShowError(L"Can't get the contents on current page."), IDOK);
  EXPECT_EQ(ShowError(L"Text", L"Own caption", owner_), IDOK);
  auto t = driver().Transcript();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].title, L"Vellora for IE");
  EXPECT_EQ(t[0].text, L"Please close other embedded toolbar.");
  EXPECT_EQ(t[0].style, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
  // The style mixes button and icon bits, so the icon is masked out before it is compared.
  EXPECT_EQ(t[1].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(t[1].buttons, (std::vector<std::wstring>{L"OK"}));
  EXPECT_EQ(t[2].title, L"Own caption");

  UseShipped("Deutsch");
  // Empties the transcript so that the indexes below count only the boxes shown in German.
  driver().ClearTranscript();
  // The whole message, line break included, is the key for the lookup. Texts compare exactly, so a
  // change of wording here or in the code that shows it needs the same change in lang1 of the
  // language files.
  ShowError(
      L"There are contents highlighted on the page\nyou could continue editing the highlighted contents or "
      L"save after cancle highlight.");
  // Neither text is in the language file, so both the message and the caption must come through
  // unchanged.
  ShowError(L"Not in the file", L"Own caption");
  t = driver().Transcript();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].title, L"Vellora für IE") << "the default caption is translated too";
  EXPECT_EQ(t[0].text,
            L"Auf der Seite sind Inhalte markiert.\nSie können die markierten Inhalte weiter bearbeiten "
            L"oder nach dem Aufheben der Markierung speichern.");
  EXPECT_EQ(t[1].title, L"Own caption");
  EXPECT_EQ(t[1].text, L"Not in the file");
}

TEST_F(LanguageUiTest, IconResourceIsARealIcon) {
  HRSRC found = FindResourceW(Addon(), MAKEINTRESOURCEW(204), MAKEINTRESOURCEW(14));
  ASSERT_TRUE(found);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(Addon(), found)));
  // Makes sure of the 6-byte header and one 16-byte image entry before the bytes are read. Bytes 2
  // and 4 are the low bytes of the little-endian type and image count.
  ASSERT_GE(SizeofResource(Addon(), found), 6u + 16u);
  EXPECT_EQ(bytes[2], 1) << "icon file type";
  EXPECT_GE(bytes[4], 1) << "at least one image";
  EXPECT_TRUE(LoadIconW(Addon(), MAKEINTRESOURCEW(204)));
}

}  // namespace
