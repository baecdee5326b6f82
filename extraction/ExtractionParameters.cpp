/*
 * Loads named parameters and ranked tag, id, class and name lists from an XML file, and answers
 * lookups on them. Load finds the first "config" element and has ExtractionParametersReader fill a
 * fresh object, which replaces the current one after the whole element has been read. Values stay
 * text until DecimalParam passes them through ParseDecimal.
 */
#include "extraction/ExtractionParameters.h"

#include <charconv>
#include <cwctype>

#include "settings/XmlFile.h"

// Reads one "config" element into a parameters object; throws CComException from the wrappers.
class ExtractionParametersReader {
 public:
  explicit ExtractionParametersReader(ExtractionParameters* target) : target_(target) {}

  // Sections may come in any order, and names not known here are skipped. A section that appears
  // twice adds to the same list.
  void ReadConfig(const CXMLDOMNode& config) {
    CXMLDOMNodeList sections = config.ChildNodes();
    for (long i = 0, n = sections.Length(); i < n; ++i) {
      CXMLDOMNode section = sections.Item(i);
      std::wstring name = section.NodeName();
      if (name == L"params") {
        ReadParams(section);
      } else if (ExtractionParameters::List* list = ListNamed(name)) {
        ReadList(section, list);
      }
    }
  }

 private:
  // The pointer leads into the target object, so what ReadList appends lands there directly.
  ExtractionParameters::List* ListNamed(const std::wstring& name) {
    if (name == L"tagRanks") return &target_->tagRanks_;
    if (name == L"tagRanks2") return &target_->tagRanks2_;
    if (name == L"idRanks") return &target_->idRanks_;
    if (name == L"classRanks") return &target_->classRanks_;
    if (name == L"tagChars") return &target_->tagChars_;
    if (name == L"nameRanks") return &target_->nameRanks_;
    return nullptr;
  }

  template <class Fn>
  static void ForEachItem(const CXMLDOMNode& section, Fn&& fn) {
    CXMLDOMNodeList items = section.ChildNodes();
    for (long i = 0, n = items.Length(); i < n; ++i) {
      CXMLDOMNode item = items.Item(i);
      if (item.NodeName() == L"item") fn(item);
    }
  }

  // File order and duplicates are kept, which matters where a list is applied in order, as
  // CleanContent does with the tag limits.
  static void ReadList(const CXMLDOMNode& section, ExtractionParameters::List* list) {
    ForEachItem(section, [&](const CXMLDOMNode& item) {
      ExtractionParameters::Item entry;
      ReadAttributeText(item, L"name", &entry.name);
      // A missing or empty value leaves the item at 0, the same as text without digits.
      ReadAttributeInteger(item, L"value", &entry.value);
      list->push_back(std::move(entry));
    });
  }

  void ReadParams(const CXMLDOMNode& section) {
    ForEachItem(section, [&](const CXMLDOMNode& item) {
      std::wstring name, value;
      ReadAttributeText(item, L"name", &name);
      ReadAttributeText(item, L"value", &value);
      // A repeated name overwrites the earlier value, including a default set before reading.
      target_->params_[name] = value;
    });
  }

  ExtractionParameters* target_;
};

// Built on the first call and shared by the whole process; it holds no entries until a Load
// succeeds.
ExtractionParameters& ExtractionParameters::Instance() {
  static ExtractionParameters parameters;
  return parameters;
}

// Returns 0 on success and -1 for an empty path, a file that cannot be loaded, a missing "config"
// or a COM error. After -1 the earlier parameters still hold.
int ExtractionParameters::Load(const std::wstring& path) {
  if (path.empty()) return -1;
  try {
    CXMLDOMDocument2 doc = CXMLDOMDocument2::Create();
    if (!LoadXmlFile(doc, path)) return -1;
    CXMLDOMNodeList top = doc.ChildNodes();
    for (long i = 0, n = top.Length(); i < n; ++i) {
      CXMLDOMNode node = top.Item(i);
      if (node.NodeName() != L"config") continue;
      // Read into a fresh object so that a throw half-way leaves this one as it was.
      ExtractionParameters loaded;
      // Set before reading, so a value in the file wins over it.
      loaded.params_[kTransferToUpper] = L"0.5";
      ExtractionParametersReader(&loaded).ReadConfig(node);
      *this = std::move(loaded);
      return 0;
    }
  } catch (CComException* e) {
    // The exception arrives by pointer, so the handler has to release it.
    e->Delete();
  }
  return -1;
}

// An absent name and an empty value look the same to the caller.
std::wstring ExtractionParameters::Param(const std::wstring& name) const {
  auto it = params_.find(name);
  return it == params_.end() ? std::wstring() : it->second;
}

double ExtractionParameters::DecimalParam(const std::wstring& name) const { return ParseDecimal(Param(name)); }

// Reads the leading number and ignores the rest: " +0.5x" gives 0.5 and "1,5" gives 1. Text
// without a number, or one out of range for a double, gives 0.
double ParseDecimal(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  // from_chars wants plain ASCII and no leading '+'; it reads as far as the text is a number.
  std::string ascii;
  if (i < text.size() && text[i] == L'+') {
    // The plus is skipped by hand, so without this check "+-3" would be read as -3.
    if (++i < text.size() && text[i] == L'-') return 0.0;
  }
  for (; i < text.size() && text[i] > 0 && text[i] < 0x80; ++i) ascii += static_cast<char>(text[i]);
  double value = 0;
  // from_chars ignores the locale, so the decimal separator is a point on any system.
  auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  (void)end;
  return ec == std::errc() ? value : 0.0;
}
