// Fonts for layout and painting: fontconfig finds the file, FreeType gives exact unhinted advances,
// so the same text measures the same on every run.
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vl::layout {

// One font file, shared by every size of it.
class FontFace {
 public:
  FontFace(FT_Library library, const std::string& path, int index);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  bool ok() const { return face_ != nullptr; }
  FT_Face face() const { return face_; }
  unsigned GlyphIndex(char32_t c);
  int Advance(unsigned glyph);  // font units
  cairo_font_face_t* CairoFace();

 private:
  FT_Face face_ = nullptr;
  cairo_font_face_t* cairo_ = nullptr;
  std::unordered_map<char32_t, unsigned> glyphs_;
  std::unordered_map<unsigned, int> advances_;
};

struct GlyphRun {
  FontFace* face = nullptr;
  std::vector<unsigned> glyphs;
  std::vector<double> x;  // pen position of each glyph from the run's start, px
  double width = 0;
};

// A face at one pixel size with its decoration flags.
class Font {
 public:
  Font(FontFace* face, FontFace* fallback, double sizePx, unsigned decoration);
  int Ascent() const;
  int Descent() const;
  int Height() const;
  int XHeight() const;
  double SizePx() const { return size_; }
  FontFace* Face() const { return face_; }  // null when the machine has no font at all
  unsigned Decoration() const { return decoration_; }
  int TextWidth(std::string_view utf8) const;
  // Glyphs split into runs of one face each; a character the face lacks comes from the fallback.
  std::vector<GlyphRun> Shape(std::string_view utf8) const;

 private:
  double Scale(const FontFace* face) const;
  FontFace* face_;
  FontFace* fallback_;
  double size_;
  unsigned decoration_;
};

class FontCatalog {
 public:
  FontCatalog();
  ~FontCatalog();
  FontCatalog(const FontCatalog&) = delete;
  FontCatalog& operator=(const FontCatalog&) = delete;

  // families: a CSS font-family list. Generic names go to the families browsers use here (Liberation
  // Serif and Sans, DejaVu Sans Mono); a named family is used when installed under that name or when
  // a metric-compatible twin is (Arial: Liberation Sans); otherwise the next one, and serif at the end.
  Font* Create(std::string_view families, double sizePx, int weight, bool italic, unsigned decoration);

 private:
  FontFace* Match(const std::string& family, int weight, bool italic, bool exactFamily);
  FontFace* Load(const std::string& path, int index);

  FT_Library library_ = nullptr;
  std::map<std::pair<std::string, int>, std::unique_ptr<FontFace>> faces_;
  std::map<std::string, FontFace*> matches_;
  std::vector<std::unique_ptr<Font>> fonts_;
};

// Decodes one code point; malformed bytes give U+FFFD and advance by one.
char32_t NextCodePoint(std::string_view s, std::size_t& i);
std::size_t Utf16Length(std::string_view utf8);

}  // namespace vl::layout
