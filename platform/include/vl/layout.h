// Page layout: boxes, text line fragments, hit testing and painting of one HTML document.
// The engine knows nothing of our DOM. It takes markup whose elements carry a node id attribute and
// whose text nodes are named by a marker comment just before them, so every box maps back to a node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

using LayoutNodeId = std::uint32_t;  // 0 names no node

// Attribute carrying an element's node id in the engine's input markup.
inline constexpr const char* kLayoutIdAttribute = "data-vl-id";
// The comment that names the text node right after it: "<!--vl-t:ID-->".
std::string LayoutTextMarker(LayoutNodeId id);

struct LayoutSize {
  int width = 0;
  int height = 0;
  bool operator==(const LayoutSize&) const = default;
};

// A rectangle in page coordinates (the whole page, origin at its top left corner).
struct LayoutRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  LayoutRect United(const LayoutRect& other) const;
  bool operator==(const LayoutRect&) const = default;
};

// A piece of one text node: [begin, end) in UTF-16 code units of the node's text.
struct TextSpan {
  LayoutNodeId text = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A caret position: a text node and a UTF-16 offset into its text.
struct TextPoint {
  LayoutNodeId text = 0;
  std::size_t offset = 0;
  bool operator==(const TextPoint&) const = default;
};

struct LayoutInput {
  std::string markup;                    // UTF-8 HTML
  std::vector<std::string> styleSheets;  // author sheets after those of the markup, in cascade order
  std::string baseUrl;                   // resolves relative image and sheet URLs
  LayoutSize viewport{1024, 768};
  // Intrinsic size of an image by its resolved URL, when known; unknown images are read from file: URLs.
  std::function<std::optional<LayoutSize>(const std::string& url)> imageSize;
  // Text of a linked or imported sheet by its resolved URL; file: URLs are read when this is empty.
  std::function<std::optional<std::string>(const std::string& url)> loadSheet;
  // Bytes of any resource the page names (images, fonts, frames, sheets) by its resolved URL, with what
  // the page loader fetched; nothing when it has none. Engines that fetch for themselves ask this first.
  std::function<std::optional<std::string>(const std::string& url)> loadResource;
};

// How a printout is laid on paper. Sizes in CSS pixels (96 per inch); A4 unless said otherwise.
struct PdfOptions {
  double paperWidth = 793.7;    // 210 mm
  double paperHeight = 1122.5;  // 297 mm
  double margin = 37.8;         // 10 mm on every side
  std::string title;            // the document's title in the PDF's information
  bool headerFooter = false;    // title, address, date and page numbers in the margins
  std::string url;              // the address shown in the header or footer
};

// One element of the laid-out tree, for dumps.
struct LayoutTreeEntry {
  int depth = 0;
  LayoutNodeId node = 0;
  std::string tag;
  std::string id;
  std::string className;
  std::optional<LayoutRect> box;  // none when the element generates no box
};

enum class PaintArea { Viewport, WholePage };

class LayoutEngine {
 public:
  virtual ~LayoutEngine() = default;

  // Lays the document out afresh (parse, cascade, layout). Everything below answers from the last call.
  virtual void Layout(const LayoutInput& input) = 0;
  // How many full layouts ran; lets callers and benchmarks prove that a read did not lay out again.
  virtual int LayoutCount() const = 0;

  virtual LayoutSize DocumentSize() const = 0;  // at least the viewport
  virtual LayoutSize Viewport() const = 0;

  // Border boxes of an element: one per line fragment for an inline element, else one.
  // Empty when the element generates no box (display:none, unknown id).
  virtual std::vector<LayoutRect> BorderBoxes(LayoutNodeId element) const = 0;
  std::optional<LayoutRect> BorderBox(LayoutNodeId element) const;

  // One rectangle per line fragment covered by the spans, in document order.
  virtual std::vector<LayoutRect> TextRects(const std::vector<TextSpan>& spans) const = 0;

  // The top-most element with a node id at a page point; 0 outside every element.
  virtual LayoutNodeId HitTest(int x, int y) const = 0;
  // The caret position nearest to a page point inside laid-out text; nothing where no text is near.
  // Engines that cannot tell say nothing, and callers fall back to whole elements.
  virtual std::optional<TextPoint> TextPointAt(int /*x*/, int /*y*/) const { return std::nullopt; }

  // Absolutely positioned overlay boxes are placed from their own declarations ("left:10px;top:4px;
  // width:50px;height:2px;border:1px solid red"), relative to the padding box of the containing block
  // (0: the page), and never lay the page out again.
  virtual void SetOverlay(LayoutNodeId element, const std::string& cssText, LayoutNodeId containingBlock) = 0;
  virtual void RemoveOverlay(LayoutNodeId element) = 0;

  virtual std::vector<LayoutTreeEntry> Tree() const = 0;

  // Painting of the last layout; scroll is the viewport's top left corner in page coordinates.
  virtual bool PaintPng(const std::string& path, PaintArea area, int scrollX = 0, int scrollY = 0) const = 0;
  // Pages as the options say, content split between lines.
  virtual bool PaintPdf(const std::string& path, const PdfOptions& options) const = 0;
  bool PaintPdf(const std::string& path) const { return PaintPdf(path, PdfOptions{}); }
};

// The browser engine when Chromium can be used, else the light engine; $VELLORA_LAYOUT ("litehtml" or
// "chromium") chooses, $VELLORA_CHROMIUM names the browser's binary.
std::unique_ptr<LayoutEngine> CreateLayoutEngine();
// Which engine lays pages out in this process, and which browser when it is one ("Chromium 120.0...").
std::string LayoutEngineDescription();

// The pixel size from a PNG, GIF, JPEG, BMP or WebP header; nothing for anything else.
std::optional<LayoutSize> ImageSizeFromBytes(std::string_view bytes);

}  // namespace vl
