/*
 * Supplies the default style sheet as one constant piece of CSS text, handed out through a single
 * accessor. Nothing is parsed or changed here, so the text has to be valid CSS as it stands. The
 * rules rely on the cascade: a more specific selector wins wherever it is placed, and between
 * equally specific ones the later wins. That makes the order of some rules matter. The font
 * shorthand for form controls has to come before the textarea rule, whose monospace family would
 * otherwise be reset to sans-serif.
 */
#include "UserAgentSheet.h"

namespace vl::layout {

// Defaults as browsers render HTML: the values a page relies on without saying so.
static const char kSheet[] = R"CSS(
html { display: block; }
head, style, script, title, meta, link, base, template, noscript, param, datalist, area, [hidden] { display: none; }
body { display: block; margin: 8px; }
address, article, aside, blockquote, center, dd, details, dialog, dir, div, dl, dt, fieldset, figcaption,
figure, footer, form, header, hgroup, hr, legend, main, menu, nav, ol, p, pre, section, summary, ul,
frameset, frame { display: block; }
p, dl, blockquote, figure, ol, ul, menu, dir { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
ol ol, ol ul, ul ul, ul ol { margin-top: 0; margin-bottom: 0; }
ul, ol, menu, dir { padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul { list-style-type: circle; }
ul ul ul { list-style-type: square; }
li { display: list-item; }
h1 { display: block; font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { display: block; font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { display: block; font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { display: block; margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { display: block; font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { display: block; font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
hr { border-style: inset; border-width: 1px; margin-top: 0.5em; margin-bottom: 0.5em; color: gray; }
pre, code, kbd, samp, tt, xmp, listing, plaintext { font-family: monospace; }
pre, xmp, listing, plaintext { white-space: pre; margin-top: 1em; margin-bottom: 1em; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
center { text-align: center; }
a:link, a:visited, a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
table[border] { border-style: outset; border-width: 1px; border-color: gray; }
table[border] td, table[border] th { border-style: inset; border-width: 1px; border-color: gray; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
colgroup { display: table-column-group; }
col { display: table-column; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
input, select, button, textarea { display: inline-block; font: 13.333px sans-serif; }
input { padding: 1px 2px; border: 2px inset #767676; vertical-align: top; }
input[type=hidden] { display: none; }
input[type=checkbox] { padding: 0; border: 0; margin: 3px 3px 3px 4px; }
input[type=radio] { padding: 0; border: 0; margin: 3px 3px 0 5px; }
input[type=submit], input[type=reset], input[type=button], button { padding: 1px 6px; border: 2px outset #767676; }
input[type=image] { padding: 0; border: 0; }
select { border: 1px solid #767676; vertical-align: top; }
option, optgroup { display: none; }
textarea { padding: 2px; border: 1px solid #767676; font-family: monospace; white-space: pre-wrap; }
iframe { display: inline-block; border: 2px inset #767676; }
video, canvas, svg { display: inline-block; }
svg * { display: none; }
br { display: block; }
)CSS";

// Returns a pointer to static, null-terminated text: it stays valid for the whole run, every call
// gives the same address, and the caller must not free it. The text is a raw string, so a
// backslash or quote added to it reaches the CSS unchanged, and only the closing delimiter ends
// it. Heading margins are in em of the heading's own font size, so the two values change together:
// under a 16px parent, h1 becomes 32px with margins of 0.67 * 32 = 21.44px. The "svg *" rule is
// only as specific as the plain "svg" rule before it, so coming later is what hides an svg nested
// in another.
const char* UserAgentSheet() { return kSheet; }

}  // namespace vl::layout
