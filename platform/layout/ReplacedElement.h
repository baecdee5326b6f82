// Elements litehtml knows only as empty boxes: form controls, frames, video, canvas and inline SVG.
// Browsers draw them at sizes of their own (a text field about 185 by 21, a frame 300 by 150, a
// select as wide as its longest option and one line high); these elements take those sizes, from
// their attributes where browsers read them, unless the page's style says otherwise.
#pragma once

#include <litehtml.h>
#include <litehtml/html_tag.h>

#include <memory>

namespace vl::layout {

class ReplacedElement final : public litehtml::html_tag {
 public:
  enum class Kind { Frame, Media, Svg, TextField, Check, Radio, ButtonInput, Select, TextArea };

  ReplacedElement(const std::shared_ptr<litehtml::document>& doc, Kind kind) : html_tag(doc), kind_(kind) {}

  void parse_attributes() override;
  void parse_styles(bool is_reparse = false) override;

 private:
  // Content-box size when nothing else gives one.
  void DefaultSize(int* width, int* height);
  int TextWidth(const std::string& text, const char* family);

  Kind kind_;
};

// The element for a tag with these attributes, or null where litehtml's own will do.
std::shared_ptr<litehtml::element> CreateReplacedElement(const char* tag, const litehtml::string_map& attributes,
                                                         const std::shared_ptr<litehtml::document>& doc);

}  // namespace vl::layout
