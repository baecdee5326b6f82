// Our resource script: the text a module carries in its "vl_resources" section (see cmake/Resources.cmake).
//
//   menu 209                         dialog 212 "Options" 0 0 260 180 style WS_POPUP|WS_CAPTION
//     popup "Toolbox"                  control 207 ComboBox "" 80 20 160 100 style CBS_DROPDOWNLIST
//       item "Options..." 32771      end
//       separator                    version
//     end                              productversion 1.7.5.0
//   end                                translation 0x0409 1200
//   icon 204 hex 0000010001...         string 040904b0 ProductName "Vellora"
//   typelib 1 hex 4d534654...        end
//   stringtable                      rcdata 300 hex 0a0b
//     100 "A string"
//   end
//
// Lines are split into words; "quoted text" may hold \" \\ \n \r \t; a line starting with '#' is a comment.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vl/wintypes.h"

namespace vl::win {

// An integer id (id != 0) or a name, compared case-insensitively.
struct ResourceName {
  WORD id = 0;
  std::wstring name;
  bool Matches(const ResourceName& other) const;
  static ResourceName Parse(const std::string& word);
  static ResourceName FromPointer(const wchar_t* p);
};

struct Resource {
  ResourceName type;
  ResourceName name;
  std::string bytes;  // the block's own text for menus, dialogs and the version block; data otherwise
};

struct ResourceTable {
  std::vector<Resource> items;
  std::map<UINT, std::wstring> strings;
  const Resource* Find(const ResourceName& type, const ResourceName& name) const;
};

// Parses a whole script; false with a message naming the line when it is malformed.
bool ParseResourceScript(const std::string& text, ResourceTable* out, std::string* error);

std::vector<std::string> Tokenize(const std::string& line);
// "WS_CHILD|WS_VISIBLE|0x4": the names of the styles the templates use, or numbers.
bool ParseFlags(const std::string& word, DWORD* out);
bool ParseNumber(const std::string& word, long long* out);

// Menu templates
struct MenuItemTemplate {
  std::wstring text;
  UINT id = 0;
  UINT state = 0;  // MFS_*
  bool separator = false;
  std::vector<MenuItemTemplate> children;  // a popup when not empty or `popup` was set
  bool popup = false;
};
bool ParseMenuTemplate(const std::string& block, std::vector<MenuItemTemplate>* out);

// Dialog templates (coordinates in dialog units)
struct ControlTemplate {
  int id = -1;
  std::wstring className;
  std::wstring text;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
};
struct DialogTemplate {
  std::wstring title;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::vector<ControlTemplate> controls;
};
bool ParseDialogTemplate(const std::string& block, DialogTemplate* out);

// Version block
struct VersionTemplate {
  DWORD fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
  DWORD fileFlags = 0, fileOS = 0x40004, fileType = 2;
  std::vector<DWORD> translations;                             // language | (code page << 16)
  std::vector<std::pair<std::wstring, std::wstring>> strings;  // "040904b0\\ProductName" -> value
};
bool ParseVersionTemplate(const std::string& block, VersionTemplate* out);

// Dialog units to pixels, for the dialog font the templates assume.
inline int DialogUnitsX(int du) { return du * 6 / 4; }
inline int DialogUnitsY(int du) { return du * 13 / 8; }

}  // namespace vl::win
