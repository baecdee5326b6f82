/*
 * Gives scripts an element's inline style to read and write, its computed style to read, and an
 * object for a style sheet. A script name is first checked against the pixel aliases and the
 * text-decoration flags, and what remains is converted to a CSS property id. Inline access goes to
 * the element's InlineStyle, while computed values come from the document's StyleResolver. A style
 * sheet object registers itself with its sheet, so that later lookups find it again, and
 * unregisters when destroyed.
 */
#include <cmath>
#include <cwchar>

#include "ComObjects.h"
#include "InlineStyle.h"
#include "StyleResolver.h"

namespace vl::html {
namespace {

bool IsPixelName(const std::wstring& n, std::wstring* css) {
  static const struct {
    const wchar_t* name;
    const wchar_t* css;
  } kPixels[] = {{L"pixelleft", L"left"},     {L"pixeltop", L"top"},       {L"pixelwidth", L"width"},
                 {L"pixelheight", L"height"}, {L"posleft", L"left"},       {L"postop", L"top"},
                 {L"poswidth", L"width"},     {L"posheight", L"height"},   {L"posright", L"right"},
                 {L"pixelright", L"right"},   {L"pixelbottom", L"bottom"}, {L"posbottom", L"bottom"}};
  // Both families of names map to the same CSS property, so posLeft and pixelLeft each give left.
  // css is left untouched when the name is in neither.
  std::wstring l = LowerAscii(n);
  for (const auto& p : kPixels)
    if (l == p.name) {
      *css = p.css;
      return true;
    }
  return false;
}

// "12px" -> 12, "9pt" -> 12, "1em" -> 16; 0 for anything that is not a length.
LONG PixelsOf(const std::wstring& v) {
  // stod throws for text without a leading number, such as "auto", and for a value out of range;
  // the catch turns both into 0.
  try {
    std::size_t used = 0;
    double n = std::stod(v, &used);
    std::wstring unit = LowerAscii(v.substr(used));
    // Conversion assumes 96 pixels to the inch, so 9pt is 9 * 96 / 72 = 12, and 1cm is about 37.8,
    // rounded to 38. An em counts as 16 whatever the element's font size. A percentage, or a blank
    // before the unit, gives 0.
    if (unit == L"pt") n = n * 96 / 72;
    else if (unit == L"em") n *= 16;
    else if (unit == L"in") n *= 96;
    else if (unit == L"cm") n = n * 96 / 2.54;
    else if (unit == L"mm") n = n * 96 / 25.4;
    else if (unit != L"px" && !unit.empty()) return 0;
    return static_cast<LONG>(std::lround(n));
  } catch (...) {
    return 0;
  }
}

// textDecorationUnderline and friends: flags read out of text-decoration.
bool DecorationFlag(const std::wstring& name, const std::wstring& decoration, bool* flag) {
  static const struct {
    const wchar_t* name;
    const wchar_t* word;
  } kFlags[] = {{L"textdecorationunderline", L"underline"},
                {L"textdecorationoverline", L"overline"},
                {L"textdecorationlinethrough", L"line-through"},
                {L"textdecorationblink", L"blink"},
                {L"textdecorationnone", L"none"}};
  // The return value says whether name is one of the flags, and flag whether its word occurs in
  // decoration: textDecorationOverline with "underline overline" gives true for both.
  std::wstring l = LowerAscii(name);
  for (const auto& f : kFlags)
    if (l == f.name) {
      *flag = LowerAscii(decoration).find(f.word) != std::wstring::npos;
      return true;
    }
  return false;
}

class InlineStyleObject final : public ComObject<IHTMLStyle, IHTMLStyle2> {
 public:
  explicit InlineStyleObject(Element* e)
      : e_(e), doc_(static_cast<IHTMLDocument2*>(DocumentObject::For(e->document()).get())) {}

  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  InlineStyle& s() { return e_->inlineStyle(); }

  HRESULT setAttribute(const BSTR& name, VARIANT value, LONG) override {
    std::wstring css;
    // Aliases have to be caught before the general case at the end, which would store them as
    // properties in their own right.
    if (IsPixelName(name, &css)) {
      // A string is converted, so "9pt" is stored as 12px; for other types the leading whole
      // number of their text is used, and text without one gives 0px.
      s().set(PropertyIdOf(css),
              std::to_wstring(value.vt == VT_BSTR ? PixelsOf(value.bstrVal)
                                                  : std::wcstol(VariantText(value).c_str(), nullptr, 10)) +
                  L"px");
      return S_OK;
    }
    if (NameEquals(name, L"cssText")) {
      s().setCssText(VariantText(value));
      return S_OK;
    }
    bool ignored = false;
    if (DecorationFlag(name, L"", &ignored)) return setDecorationFlag(name, value);
    s().set(PropertyIdOf(CssNameFromScripting(name)), VariantText(value));
    return S_OK;
  }
  HRESULT getAttribute(const BSTR& name, LONG, VARIANT* out) override {
    if (!out) return E_POINTER;
    std::wstring css;
    if (IsPixelName(name, &css)) {
      *out = VARIANT::FromInt(PixelsOf(s().get(PropertyIdOf(css))));
      return S_OK;
    }
    bool flag = false;
    // A flag reads back as a boolean worked out from the current text-decoration, just as a pixel
    // name reads back as an integer and other names as strings.
    if (DecorationFlag(name, s().get(PropertyIdOf(L"text-decoration")), &flag)) {
      *out = VARIANT::FromBool(flag);
      return S_OK;
    }
    if (NameEquals(name, L"cssText")) {
      *out = VARIANT::FromString(s().cssText());
      return S_OK;
    }
    *out = VARIANT::FromString(s().get(PropertyIdOf(CssNameFromScripting(name))));
    return S_OK;
  }
  HRESULT removeAttribute(const BSTR& name, LONG, VARIANT_BOOL* removed) override {
    std::wstring css;
    // Removing an alias removes the property behind it: pixelLeft takes away left.
    if (!IsPixelName(name, &css)) css = CssNameFromScripting(name);
    bool gone = s().remove(PropertyIdOf(css));
    if (removed) *removed = Bool(gone);
    return S_OK;
  }
  HRESULT put_cssText(const BSTR& v) override {
    s().setCssText(v);
    return S_OK;
  }
  HRESULT get_cssText(BSTR* out) override { return Out(out, s().cssText()); }

  // Shared by the typed setters below. It reports S_OK whatever the value, so a caller learns what
  // was kept by reading it back.
  HRESULT putText(const wchar_t* css, const std::wstring& v) {
    s().set(PropertyIdOf(css), v);
    return S_OK;
  }
  HRESULT getText(const wchar_t* css, BSTR* out) { return Out(out, s().get(PropertyIdOf(css))); }
  HRESULT getVariant(const wchar_t* css, VARIANT* out) {
    if (!out) return E_POINTER;
    *out = VARIANT::FromString(s().get(PropertyIdOf(css)));
    return S_OK;
  }

  HRESULT put_display(const BSTR& v) override { return putText(L"display", v); }
  HRESULT get_display(BSTR* out) override { return getText(L"display", out); }
  HRESULT put_visibility(const BSTR& v) override { return putText(L"visibility", v); }
  HRESULT get_visibility(BSTR* out) override { return getText(L"visibility", out); }
  HRESULT put_overflow(const BSTR& v) override { return putText(L"overflow", v); }
  HRESULT get_overflow(BSTR* out) override { return getText(L"overflow", out); }
  HRESULT put_cursor(const BSTR& v) override { return putText(L"cursor", v); }
  HRESULT get_cursor(BSTR* out) override { return getText(L"cursor", out); }
  HRESULT put_position(const BSTR& v) override { return putText(L"position", v); }
  HRESULT get_position(BSTR* out) override { return getText(L"position", out); }
  HRESULT put_backgroundColor(VARIANT v) override { return putText(L"background-color", VariantText(v)); }
  HRESULT get_backgroundColor(VARIANT* out) override { return getVariant(L"background-color", out); }
  HRESULT put_color(VARIANT v) override { return putText(L"color", VariantText(v)); }
  HRESULT get_color(VARIANT* out) override { return getVariant(L"color", out); }
  HRESULT put_width(VARIANT v) override { return putText(L"width", Length(v)); }
  HRESULT get_width(VARIANT* out) override { return getVariant(L"width", out); }
  HRESULT put_height(VARIANT v) override { return putText(L"height", Length(v)); }
  HRESULT get_height(VARIANT* out) override { return getVariant(L"height", out); }
  HRESULT put_left(VARIANT v) override { return putText(L"left", Length(v)); }
  HRESULT get_left(VARIANT* out) override { return getVariant(L"left", out); }
  HRESULT put_top(VARIANT v) override { return putText(L"top", Length(v)); }
  HRESULT get_top(VARIANT* out) override { return getVariant(L"top", out); }
  // z-index has no unit, so it bypasses Length, which would turn the integer 5 into 5px.
  HRESULT put_zIndex(VARIANT v) override { return putText(L"z-index", VariantText(v)); }
  HRESULT get_zIndex(VARIANT* out) override { return getVariant(L"z-index", out); }

  HRESULT putPixels(const wchar_t* css, LONG v) { return putText(css, std::to_wstring(v) + L"px"); }
  // A value that PixelsOf cannot convert, such as auto or 50%, reads as 0.
  HRESULT getPixels(const wchar_t* css, LONG* out) {
    if (!out) return E_POINTER;
    *out = PixelsOf(s().get(PropertyIdOf(css)));
    return S_OK;
  }
  HRESULT put_pixelLeft(LONG v) override { return putPixels(L"left", v); }
  HRESULT get_pixelLeft(LONG* out) override { return getPixels(L"left", out); }
  HRESULT put_pixelTop(LONG v) override { return putPixels(L"top", v); }
  HRESULT get_pixelTop(LONG* out) override { return getPixels(L"top", out); }
  HRESULT put_pixelWidth(LONG v) override { return putPixels(L"width", v); }
  HRESULT get_pixelWidth(LONG* out) override { return getPixels(L"width", out); }
  HRESULT put_pixelHeight(LONG v) override { return putPixels(L"height", v); }
  HRESULT get_pixelHeight(LONG* out) override { return getPixels(L"height", out); }

 private:
  // textDecorationUnderline = true and friends edit the words of text-decoration.
  HRESULT setDecorationFlag(const std::wstring& name, const VARIANT& value) {
    std::wstring word = LowerAscii(name.substr(14));  // after "textDecoration"
    // The script name has no hyphen but the CSS word does; without this the word would not match
    // its entry in the list.
    if (word == L"linethrough") word = L"line-through";
    // Besides real booleans only the text true switches a flag on, so the number 1 switches it
    // off.
    bool on = value.vt == VT_BOOL ? value.boolVal != VARIANT_FALSE : NameEquals(VariantText(value), L"true");
    PropertyId id = PropertyIdOf(L"text-decoration");
    std::vector<std::wstring> words;
    // Dropping the word first keeps it from appearing twice when switched on, and none cannot
    // stand beside other words. From "underline overline", switching underline off leaves
    // "overline"; from "none", switching it on gives "underline".
    for (auto& w : SplitValue(s().get(id)))
      if (!NameEquals(w, word) && !NameEquals(w, L"none")) words.push_back(w);
    if (on && word == L"none") words.clear();
    if (on) words.push_back(word);
    std::wstring text;
    for (const auto& w : words) text += (text.empty() ? L"" : L" ") + w;
    s().set(id, text);
    return S_OK;
  }
  // A bare number is taken as pixels, as IE does for numeric lengths.
  static std::wstring Length(const VARIANT& v) {
    // The integer 12 becomes 12px, while strings keep the form they came in, as with "50%" or
    // "auto".
    if (v.vt == VT_I4 || v.vt == VT_INT || v.vt == VT_I2) return VariantText(v) + L"px";
    return VariantText(v);
  }
  Ref<Element> e_;
  // Not read by the methods above; the reference keeps the document object alive as long as this
  // object.
  ComPtr<IUnknown> doc_;
};

// Read-only view of the computed values. The typed getters give strings straight from the
// resolver, while getAttribute goes through CurrentStyleValue, which also knows the decoration
// flags and can answer VT_NULL.
class CurrentStyleObject final : public ComObject<IHTMLCurrentStyle> {
 public:
  explicit CurrentStyleObject(Element* e)
      : e_(e), doc_(static_cast<IHTMLDocument2*>(DocumentObject::For(e->document()).get())) {}
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT getAttribute(const BSTR& name, LONG, VARIANT* out) override {
    if (!out) return E_POINTER;
    *out = CurrentStyleValue(*e_, name);
    return S_OK;
  }
  // Asks the resolver on each call, as no value is cached here; an element with no document gives
  // an empty value.
  std::wstring v(const wchar_t* css) {
    Document* d = e_->document();
    return d ? d->styleSheets().resolver().value(*e_, css) : L"";
  }
  HRESULT text(const wchar_t* css, BSTR* out) { return Out(out, v(css)); }
  HRESULT variant(const wchar_t* css, VARIANT* out) {
    if (!out) return E_POINTER;
    *out = VARIANT::FromString(v(css));
    return S_OK;
  }
  HRESULT get_display(BSTR* out) override { return text(L"display", out); }
  HRESULT get_visibility(BSTR* out) override { return text(L"visibility", out); }
  HRESULT get_position(BSTR* out) override { return text(L"position", out); }
  HRESULT get_overflow(BSTR* out) override { return text(L"overflow", out); }
  HRESULT get_fontFamily(BSTR* out) override { return text(L"font-family", out); }
  HRESULT get_fontSize(VARIANT* out) override { return variant(L"font-size", out); }
  HRESULT get_fontWeight(VARIANT* out) override { return variant(L"font-weight", out); }
  HRESULT get_color(VARIANT* out) override { return variant(L"color", out); }
  HRESULT get_backgroundColor(VARIANT* out) override { return variant(L"background-color", out); }
  HRESULT get_width(VARIANT* out) override { return variant(L"width", out); }
  HRESULT get_height(VARIANT* out) override { return variant(L"height", out); }

 private:
  Ref<Element> e_;
  ComPtr<IUnknown> doc_;
};

class StyleSheetObject final : public ComObject<IHTMLStyleSheet> {
 public:
  StyleSheetObject(std::shared_ptr<CssStyleSheet> s, DocumentObject* d)
      : s_(std::move(s)), doc_(static_cast<IHTMLDocument2*>(d)) {
    // StyleSheetObjectFor hands out this registered object again. It has to be the IHTMLStyleSheet
    // pointer, since that function casts it back to this type.
    s_->setWrapper(static_cast<IHTMLStyleSheet*>(this));
  }
  ~StyleSheetObject() override {
    // Keeps the sheet from pointing at a destroyed object; the test leaves alone a different
    // wrapper registered since.
    if (s_->wrapper() == static_cast<IHTMLStyleSheet*>(this)) s_->setWrapper(nullptr);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT put_disabled(VARIANT_BOOL v) override {
    s_->setDisabled(v != VARIANT_FALSE);
    return S_OK;
  }
  HRESULT get_disabled(VARIANT_BOOL* out) override {
    if (!out) return E_POINTER;
    *out = Bool(s_->disabled());
    return S_OK;
  }
  HRESULT put_cssText(const BSTR& v) override {
    // A style element shows its sheet's text as its content, so that every copy of the page made
    // from its markup (innerHTML, outerHTML, a saved file) carries the style it has now.
    if (Element* o = s_->owner(); o && o->is(L"style") && o->document()) {
      // The old children go first, so that the element ends up holding v alone.
      o->removeAllChildren();
      o->appendChild(Text::create(o->document(), v));
      s_->setSource(v);  // read from the element's new content already: no second parse
      return S_OK;
    }
    // The sheet of a link, or of a style element outside a document, takes the text directly and
    // no markup is updated.
    s_->setCssText(v);
    return S_OK;
  }
  HRESULT get_cssText(BSTR* out) override { return Out(out, s_->cssText()); }
  HRESULT put_href(const BSTR& v) override {
    // Only a link element is given the new href; for other sheets the call succeeds without
    // effect.
    if (Element* o = s_->owner(); o && o->is(L"link")) o->setAttribute(L"href", v);
    return S_OK;
  }
  HRESULT get_href(BSTR* out) override { return Out(out, s_->href()); }
  HRESULT get_type(BSTR* out) override { return Out(out, s_->type()); }
  HRESULT put_media(const BSTR& v) override {
    // The value goes to the owner's attribute, while get_media reads the sheet. A sheet without an
    // owner ignores it.
    if (Element* o = s_->owner()) o->setAttribute(L"media", v);
    return S_OK;
  }
  HRESULT get_media(BSTR* out) override { return Out(out, s_->media()); }
  HRESULT get_owningElement(IHTMLElement** out) override { return Out(out, NodeObject::ElementFor(s_->owner())); }

 private:
  std::shared_ptr<CssStyleSheet> s_;
  ComPtr<IUnknown> doc_;
};

}  // namespace

VARIANT CurrentStyleValue(Element& e, const std::wstring& name) {
  VARIANT out;
  // VT_NULL is the answer for an element outside a document, for pixel names and for names that
  // turn out to be neither known nor declared.
  out.vt = VT_NULL;
  Document* d = e.document();
  if (!d) return out;
  StyleResolver& r = d->styleSheets().resolver();
  bool flag = false;
  if (DecorationFlag(name, r.value(e, PropertyIdOf(L"text-decoration")), &flag)) return VARIANT::FromBool(flag);
  std::wstring css;
  if (IsPixelName(name, &css)) return out;  // pixel values belong to the inline style only
  PropertyId id = PropertyIdOf(CssNameFromScripting(name));
  // A name that is not a known property still gets a value if it is declared for the element;
  // otherwise the result is null rather than an empty string.
  if (!IsKnownProperty(id) && !r.declared(e, id)) return out;
  return VARIANT::FromString(r.value(e, id));
}

ComPtr<IHTMLStyle> MakeInlineStyleObject(Element* e) {
  return ComPtr<IHTMLStyle>(static_cast<IHTMLStyle*>(vl::MakeCom<InlineStyleObject>(e).get()));
}

ComPtr<IHTMLCurrentStyle> MakeCurrentStyleObject(Element* e) {
  return ComPtr<IHTMLCurrentStyle>(vl::MakeCom<CurrentStyleObject>(e).get());
}

ComPtr<IHTMLStyleSheet> StyleSheetObjectFor(const std::shared_ptr<CssStyleSheet>& sheet, DocumentObject* doc) {
  if (!sheet) return nullptr;
  // Reusing the wrapper keeps object identity: two lookups of a sheet return the same object while
  // it is alive. The downcast is valid because the constructor registered an IHTMLStyleSheet
  // pointer.
  if (IUnknown* w = sheet->wrapper()) return ComPtr<IHTMLStyleSheet>(static_cast<IHTMLStyleSheet*>(w));
  return ComPtr<IHTMLStyleSheet>(vl::MakeCom<StyleSheetObject>(sheet, doc).get());
}

}  // namespace vl::html
