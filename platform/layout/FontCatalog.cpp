/*
 * Turns a CSS-like family list, size, weight and slant into a Font that can measure and shape
 * UTF-8 text. Create tries each family in turn through Match, which asks fontconfig for a file and
 * has Load open it with FreeType. Faces keep glyph numbers and advances in font units, so one face
 * serves fonts of many sizes and Font::Scale brings in the pixels. The catalog owns both faces and
 * fonts and hands out raw pointers, so neither may be used after it is gone.
 */
#include "FontCatalog.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace vl::layout {

// Decodes the code point at i and moves i past it; i must be inside s. The lead byte gives the
// number of continuation bytes and the mask for its own bits: E2 82 AC has two, keeps 0x2 of the
// lead, then grows to 0x82 and 0x20AC. A bad or cut-off sequence yields U+FFFD and moves on by one
// byte only, so callers' loops still advance and pick up again at the next valid lead.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra == 0) {
    ++i;
    return b;
  }
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto n = static_cast<unsigned char>(s[i + k]);
    if ((n & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (n & 0x3F);
  }
  i += extra + 1;
  return c;
}

// Code points from 0x10000 up take a surrogate pair in UTF-16, hence two units; a byte that cannot
// be decoded counts as one, like the U+FFFD it becomes.
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) n += NextCodePoint(utf8, i) >= 0x10000 ? 2 : 1;
  return n;
}

FontFace::FontFace(FT_Library library, const std::string& path, int index) {
  if (FT_New_Face(library, path.c_str(), index, &face_) != 0) face_ = nullptr;
}

// The cairo face is built on the FreeType face, so it is released first.
FontFace::~FontFace() {
  if (cairo_) cairo_font_face_destroy(cairo_);
  if (face_) FT_Done_Face(face_);
}

// Glyph 0 means that the face has no glyph for c, and Shape and TextWidth take it as the cue to
// try the fallback. Misses are cached like hits.
unsigned FontFace::GlyphIndex(char32_t c) {
  if (!face_) return 0;
  auto it = glyphs_.find(c);
  if (it != glyphs_.end()) return it->second;
  const unsigned g = FT_Get_Char_Index(face_, c);
  glyphs_.emplace(c, g);
  return g;
}

int FontFace::Advance(unsigned glyph) {
  if (!face_) return 0;
  auto it = advances_.find(glyph);
  if (it != advances_.end()) return it->second;
  // FT_LOAD_NO_SCALE gives the advance in font units, so the cached number holds for any size. An
  // advance of 1139 in a face of 2048 units per em becomes about 8.9 pixels at 16px.
  FT_Fixed adv = 0;
  if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &adv) != 0) adv = 0;
  advances_.emplace(glyph, static_cast<int>(adv));
  return static_cast<int>(adv);
}

cairo_font_face_t* FontFace::CairoFace() {
  if (!cairo_ && face_) cairo_ = cairo_ft_font_face_create_for_ft_face(face_, FT_LOAD_NO_HINTING);
  return cairo_;
}

Font::Font(FontFace* face, FontFace* fallback, double sizePx, unsigned decoration)
    : face_(face), fallback_(fallback), size_(sizePx), decoration_(decoration) {}

// Pixels per font unit. It is 0 when there is no usable face or the units per em are 0, as in
// faces without outlines, which also avoids the division by zero.
double Font::Scale(const FontFace* face) const {
  if (!face || !face->face() || face->face()->units_per_EM == 0) return 0;
  return size_ / face->face()->units_per_EM;
}

// Without a face the size is split 80 to 20 between ascent and descent: 16px gives 13 and 3.
int Font::Ascent() const {
  if (!face_) return static_cast<int>(std::lround(size_ * 0.8));
  return static_cast<int>(std::lround(face_->face()->ascender * Scale(face_)));
}

int Font::Descent() const {
  if (!face_) return static_cast<int>(std::lround(size_ * 0.2));
  // FreeType counts the descender as negative below the baseline, while callers get a positive
  // distance.
  return static_cast<int>(std::lround(-face_->face()->descender * Scale(face_)));
}

// Line spacing as browsers take it for line-height normal: ascent, descent and the font's line gap.
int Font::Height() const {
  if (!face_) return Ascent() + Descent();
  const FT_Face f = face_->face();
  // The gap is what the face's height has beyond ascent and descent, and never less than 0. With
  // 2048 units per em, ascender 1800, descender -400 and height 2300, the gap is 100; at 16px the
  // parts round separately to 14, 3 and 1, so the height is 18.
  const long gap = std::max<long>(0, f->height - (f->ascender - f->descender));
  return Ascent() + Descent() + static_cast<int>(std::lround(gap * Scale(face_)));
}

int Font::XHeight() const {
  if (!face_) return static_cast<int>(std::lround(size_ * 0.5));
  const unsigned x = face_->GlyphIndex('x');
  // The top edge of the letter x above the baseline stands for the x-height; a face without that
  // letter gets half the size.
  if (x != 0 && FT_Load_Glyph(face_->face(), x, FT_LOAD_NO_SCALE) == 0)
    return static_cast<int>(std::lround(face_->face()->glyph->metrics.horiBearingY * Scale(face_)));
  return static_cast<int>(std::lround(size_ * 0.5));
}

// Splits the text into runs that each use a single face, starting a new run wherever the choice
// between main face and fallback changes. Character by character, one code point gives one glyph,
// with no kerning or ligatures.
std::vector<GlyphRun> Font::Shape(std::string_view utf8) const {
  std::vector<GlyphRun> runs;
  double pen = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, i);
    FontFace* face = face_;
    unsigned g = face ? face->GlyphIndex(c) : 0;
    // When the fallback lacks the character too, the main face stays with glyph 0, so its
    // missing-glyph shape is used.
    if (g == 0 && fallback_ && fallback_ != face_) {
      const unsigned fg = fallback_->GlyphIndex(c);
      if (fg != 0) face = fallback_, g = fg;
    }
    double adv = face ? face->Advance(g) * Scale(face) : size_ * 0.5;
    if (runs.empty() || runs.back().face != face) runs.push_back(GlyphRun{face, {}, {}, pen});
    runs.back().glyphs.push_back(g);
    // Positions count from the start of the run, not of the text.
    runs.back().x.push_back(pen - runs.back().width);
    pen += adv;
  }
  // width of a run doubles as its start until here; turn it into the run's own width
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // Going forward matters, since the next run's width must still hold its start. Starts of 0 and
    // 20 with the pen ending at 50 become widths of 20 and 30.
    const double start = runs[r].width;
    const double end = r + 1 < runs.size() ? runs[r + 1].width : pen;
    runs[r].width = end - start;
  }
  return runs;
}

// Picks faces and advances just as Shape does, and the two must stay in step or measured and drawn
// text drift apart. Rounding happens once at the end, so fractions don't add up over long text.
int Font::TextWidth(std::string_view utf8) const {
  double pen = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, i);
    FontFace* face = face_;
    unsigned g = face ? face->GlyphIndex(c) : 0;
    if (g == 0 && fallback_ && fallback_ != face_) {
      const unsigned fg = fallback_->GlyphIndex(c);
      if (fg != 0) face = fallback_, g = fg;
    }
    pen += face ? face->Advance(g) * Scale(face) : size_ * 0.5;
  }
  return static_cast<int>(std::lround(pen));
}

// One fontconfig configuration for the process, loaded once (it scans the font folders) and freed
// at exit; fontconfig's matching is safe from several threads.
static FcConfig* SharedConfig() {
  static const struct Holder {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Holder() {
      if (config) FcConfigDestroy(config);
    }
  } holder;
  return holder.config;
}

FontCatalog::FontCatalog() {
  if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
}

// Fonts point to faces, and faces need the library to be released, so the order is fixed:
// FT_Done_FreeType would itself close faces still open, and their destructors would then close
// them a second time.
FontCatalog::~FontCatalog() {
  fonts_.clear();
  faces_.clear();
  if (library_) FT_Done_FreeType(library_);
}

static std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

static std::vector<std::string> SplitFamilies(std::string_view list) {
  std::vector<std::string> out;
  std::string cur;
  // Trims blanks and quotes from both ends and drops empty entries.
  auto flush = [&] {
    auto b = cur.find_first_not_of(" \t\n\r\"'");
    auto e = cur.find_last_not_of(" \t\n\r\"'");
    if (b != std::string::npos) out.push_back(cur.substr(b, e - b + 1));
    cur.clear();
  };
  for (char c : list) {
    if (c == ',') flush();
    else cur += c;
  }
  flush();
  return out;
}

// What browsers on this system draw for the generic families: Times New Roman's and Arial's
// metric-compatible twins, and fontconfig's monospace. Earlier names first; DejaVu when they are missing.
static std::vector<const char*> GenericFamily(const std::string& lower) {
  if (lower == "serif") return {"Liberation Serif", "DejaVu Serif"};
  if (lower == "sans-serif" || lower == "cursive" || lower == "fantasy" || lower == "system-ui")
    return {"Liberation Sans", "DejaVu Sans"};
  if (lower == "monospace") return {"DejaVu Sans Mono", "Liberation Mono"};
  // Empty tells Create that the name is not generic and must be looked up as a family.
  return {};
}

// A family name as litehtml may hand it over: case and spaces lost ("font: 16px Times New Roman"
// arrives as "TimesNewRoman"), so names are compared without either.
static std::string Folded(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Families the web names that are not installed here but have a twin with the same metrics, so text
// measures as it does where the named font exists (fontconfig's own metric aliases).
static const char* MetricSubstitute(const std::string& folded) {
  // Keys must be spelled as Folded returns them; one with a capital or a space would never be
  // found.
  static const std::map<std::string, const char*> kTwins{
      {"arial", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},
      {"arimo", "Liberation Sans"},
      {"helveticaneue", "Liberation Sans"},
      {"arialnarrow", "Liberation Sans Narrow"},
      {"timesnewroman", "Liberation Serif"},
      {"times", "Liberation Serif"},
      {"tinos", "Liberation Serif"},
      {"couriernew", "Liberation Mono"},
      {"courier", "Liberation Mono"},
      {"cousine", "Liberation Mono"},
  };
  auto it = kTwins.find(folded);
  return it == kTwins.end() ? nullptr : it->second;
}

// The installed family of a folded name, from fontconfig's list (read once).
static std::optional<std::string> InstalledFamily(FcConfig* config, const std::string& folded) {
  static const std::map<std::string, std::string> families = [config] {
    std::map<std::string, std::string> out;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* name = nullptr;
        // A font may list several family names, for instance in different languages, and each
        // becomes a key. The first spelling found for a folded name is kept.
        for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
          out.emplace(Folded(reinterpret_cast<const char*>(name)), reinterpret_cast<const char*>(name));
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return out;
  }();
  auto it = families.find(folded);
  if (it == families.end()) return std::nullopt;
  return it->second;
}

FontFace* FontCatalog::Load(const std::string& path, int index) {
  // A collection file holds several faces under one path, so the index belongs to the key.
  auto key = std::make_pair(path, index);
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second.get();
  auto face = std::make_unique<FontFace>(library_, path, index);
  FontFace* raw = face->ok() ? face.get() : nullptr;
  faces_.emplace(key, std::move(face));
  return raw;
}

FontFace* FontCatalog::Match(const std::string& family, int weight, bool italic, bool exactFamily) {
  FcConfig* config = SharedConfig();
  if (!library_ || !config) return nullptr;
  // Arial at 700, italic and exact, gives "arial|700ix". A failed match is remembered as null as
  // well, so fontconfig isn't asked again.
  const std::string key = Lower(family) + "|" + std::to_string(weight) + (italic ? "i" : "") + (exactFamily ? "x" : "");
  auto known = matches_.find(key);
  if (known != matches_.end()) return known->second;
  FontFace* result = nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 100, 900)));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Both substitutions have to run before FcFontMatch: the first applies the configuration's
  // aliases, the second fills in properties left unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult res = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &res)) {
    // Fontconfig answers with the nearest font it has, even of another family. With exactFamily
    // the match counts only if one of its family names equals the one asked for, so Create can
    // move on to its next candidate.
    bool familyOk = !exactFamily;
    FcChar8* name = nullptr;
    for (int n = 0; !familyOk && FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n)
      familyOk = Lower(reinterpret_cast<const char*>(name)) == Lower(family);
    FcChar8* file = nullptr;
    int index = 0;
    if (familyOk && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      result = Load(reinterpret_cast<const char*>(file), index);
    }
    // The file and family strings belong to match, so it is released only after Load has used the
    // path.
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  matches_.emplace(key, result);
  return result;
}

Font* FontCatalog::Create(std::string_view families, double sizePx, int weight, bool italic, unsigned decoration) {
  FontFace* face = nullptr;
  for (const auto& family : SplitFamilies(families)) {
    const std::string lower = Lower(family);
    const auto generic = GenericFamily(lower);
    if (!generic.empty()) {
      for (const char* name : generic)
        if ((face = Match(name, weight, italic, true))) break;
    } else if (!(face = Match(family, weight, italic, true))) {
      // Reached when the name as written finds nothing: "TimesNewRoman" folds to "timesnewroman",
      // which is looked up among the installed families first and then among the twins, giving
      // Liberation Serif.
      const std::string folded = Folded(family);
      if (auto installed = InstalledFamily(SharedConfig(), folded)) face = Match(*installed, weight, italic, true);
      if (!face)
        if (const char* twin = MetricSubstitute(folded)) face = Match(twin, weight, italic, true);
    }
    if (face) break;
  }
  // a family that is nowhere gets the default, as in browsers: serif
  if (!face) face = Match("Liberation Serif", weight, italic, true);
  if (!face) face = Match("DejaVu Serif", weight, italic, true);
  if (!face) face = Match("serif", weight, italic, false);  // no DejaVu at all: whatever the machine has
  // The fallback is the regular upright face whatever weight and slant were asked for; it may be
  // null, which Shape and TextWidth check.
  FontFace* fallback = Match("DejaVu Sans", 400, false, true);
  // NaN, infinite and negative sizes become 0, and the line below caps the rest at 10000.
  if (!std::isfinite(sizePx) || sizePx < 0) sizePx = 0;
  fonts_.push_back(std::make_unique<Font>(face, fallback, std::min(sizePx, 10000.0), decoration));
  return fonts_.back().get();
}

}  // namespace vl::layout
