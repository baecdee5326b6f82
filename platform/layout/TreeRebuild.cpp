#include "TreeRebuild.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace vl::layout {

namespace {
using Kind = MarkupTree::Kind;
using Json = nlohmann::json;

// Raw text the parser decodes character references in; other raw text it takes as written.
bool DecodesReferences(std::string_view name) { return NamesEqual(name, "textarea") || NamesEqual(name, "title"); }

// The content of a raw text element: what lies between its start tag and its end tag.
std::string_view RawContent(const MarkupTree& tree, const MarkupTree::Node& n) {
  std::string_view content = tree.Text(n.head, n.end);
  const std::size_t close = content.rfind("</");
  if (close != std::string_view::npos && NamesEqual(content.substr(close + 2, n.nameLength), tree.Name(n)))
    content = content.substr(0, close);
  return content;
}

// A text as [kind, text]: 1 decoded here, 2 left to the page.
std::pair<int, std::string> TextOf(std::string_view markup, bool decode, int decodedKind) {
  if (!decode) return {decodedKind, std::string(markup)};
  if (auto text = DecodedMarkup(markup)) return {decodedKind, std::move(*text)};
  return {decodedKind + 1, std::string(markup)};
}

Json AttributesOf(const MarkupTree& tree, const MarkupTree::Node& n) {
  Json out = Json::array();
  for (const auto& [name, value] : TagAttributes(tree.Text(n.begin, n.head))) {
    if (auto text = DecodedMarkup(value)) out.push_back(Json::array({name, std::move(*text)}));
    else out.push_back(Json::array({name, std::string(value), 1}));
  }
  return out;
}
}  // namespace

bool TreeRebuild::Add(LayoutNodeId element) {
  if (!element) return true;  // nothing with an id above: there is nothing of ours to build there
  const int at = tree_.Find(Kind::Element, element);
  if (at < 0) return false;
  const auto& nodes = tree_.nodes();
  if (nodes[at].parent < 0 && NamesEqual(tree_.Name(nodes[at]), "html")) {
    for (int c = nodes[at].first; c >= 0; c = nodes[c].next)
      if (nodes[c].kind == Kind::Element && nodes[c].id) roots_.push_back(c);
    return true;
  }
  roots_.push_back(at);
  return true;
}

// Nodes are in tree order, a subtree right after its root: a root inside the last one kept goes with it.
std::vector<int> TreeRebuild::Roots() const {
  std::vector<int> sorted = roots_, kept;
  std::sort(sorted.begin(), sorted.end());
  for (int r : sorted)
    if (kept.empty() || r > tree_.nodes()[kept.back()].last) kept.push_back(r);
  return kept;
}

// A root's new children, flat in tree order: [parent, kind, id, ...] where parent is the index of an
// earlier entry (-1: the root). Kinds: 0 element [name, attributes], 1 text [text], 2 text [markup],
// 3 raw text element [name, attributes, text], 4 the same with its text as markup.
Json TreeRebuild::Children(int root, std::vector<LayoutNodeId>* elements, std::vector<LayoutNodeId>* texts) const {
  const auto& nodes = tree_.nodes();
  Json out = Json::array();
  std::vector<int> local(static_cast<std::size_t>(nodes[root].last - root), -1);
  for (int i = root + 1; i <= nodes[root].last; ++i) {
    const MarkupTree::Node& n = nodes[i];
    const int parent = n.parent == root ? -1 : local[static_cast<std::size_t>(n.parent - root - 1)];
    if (n.kind == Kind::Other || (n.parent != root && parent < 0)) continue;
    Json entry = Json::array({parent});
    if (n.kind == Kind::Text) {
      auto [kind, text] = TextOf(tree_.Text(n.head, n.end), true, 1);
      entry.insert(entry.end(), {Json(kind), Json(n.id), Json(std::move(text))});
      texts->push_back(n.id);
    } else {
      const std::string_view name = tree_.Name(n);
      if (n.raw) {
        auto [kind, text] = TextOf(RawContent(tree_, n), DecodesReferences(name), 3);
        entry.insert(entry.end(),
                     {Json(kind), Json(n.id), Json(std::string(name)), AttributesOf(tree_, n), Json(std::move(text))});
      } else {
        entry.insert(entry.end(), {Json(0), Json(n.id), Json(std::string(name)), AttributesOf(tree_, n)});
      }
      elements->push_back(n.id);
    }
    local[static_cast<std::size_t>(i - root - 1)] = static_cast<int>(out.size());
    out.push_back(std::move(entry));
  }
  return out;
}

Json TreeRebuild::Payload() const {
  std::vector<LayoutNodeId> elements, texts;
  Json roots = Json::array();
  for (int r : Roots()) roots.push_back(Json::array({tree_.nodes()[r].id, Children(r, &elements, &texts)}));
  return Json{{"b", std::move(roots)}, {"ge", std::move(elements)}, {"gt", std::move(texts)}};
}

// Per element without an id (and not one of our sheets), per copy of an element with an id (the
// parser clones formatting elements around blocks) and per text marker without its text: the nearest
// element with an id above it (for a copy, above both). Text fostered out of a table lands
// before the table, so the table's parent is built again.
const char* const kFindMisbuilt =
    "const out=[],seen=new Map(),up=e=>{const "
    "u=e&&(HA.call(e,'data-vl-id')?e:CL.call(e,'[data-vl-id]'));return u?+GA.call(u,'data-vl-id'):0;};"
    "for(const e of $('querySelectorAll')('*')){if(HA.call(e,'data-vl-id')){const id=GA.call(e,'data-vl-id'),"
    "first=seen.get(id);if(!first){seen.set(id,e);continue;}out.push(up(PE.call(first)));}"
    "else if(HA.call(e,'data-vl-sheet'))continue;out.push(up(PE.call(e)));}"
    "const w=$('createTreeWalker')($('documentElement'),NodeFilter.SHOW_COMMENT);let c;"
    "while((c=w.nextNode())){if(!c.data.startsWith('vl-t:'))continue;const n=c.nextSibling;"
    "if(n&&n.nodeType===3)continue;const q=PE.call(c),t=q&&CL.call(q,'table');out.push(up(t?PE.call(t):q));}"
    "return out;";

// Roots are emptied (but for the style elements holding our sheets, which stay last), what is built
// again and still stands elsewhere goes, then each root's children are made with the namespace the
// parser would give them and put in at once (an element whose name the DOM refuses is left out with
// what is under it, as an attribute it refuses is). Members are reached through their prototypes: a
// form's named controls shadow the form's own.
const char* const kRebuild =
    "const tpl=$('createElement')('template'),SVG='http://www.w3.org/2000/svg',HTML='http://www.w3.org/1999/xhtml',"
    "MATH='http://www.w3.org/1998/Math/MathML',XL='http://www.w3.org/1999/xlink',"
    "XN='http://www.w3.org/XML/1998/namespace',XS='http://www.w3.org/2000/xmlns/',"
    "AC=Node.prototype.appendChild,RCH=Node.prototype.removeChild,CN=P_(Node.prototype,'childNodes'),"
    "SN=Element.prototype.setAttributeNS,imgs=[],"
    "dec=s=>{tpl.innerHTML=s;return tpl.content.textContent;},"
    "nsOf=(n,P)=>{if(n==='svg')return SVG;if(n==='math')return MATH;const pn=NS.call(P),pl=LN.call(P);"
    "if(pn===SVG&&pl!=='foreignObject'&&pl!=='desc'&&pl!=='title')return SVG;"
    "if(pn===MATH&&!['mi','mo','mn','ms','mtext','annotation-xml'].includes(pl))return MATH;return HTML;},"
    "setA=(e,[a,v,raw])=>{if(raw)v=dec(v);try{if(a.startsWith('xlink:'))SN.call(e,XL,a,v);else "
    "if(a.startsWith('xml:'))SN.call(e,XN,a,v);else if(a==='xmlns'||a.startsWith('xmlns:'))SN.call(e,XS,a,v);"
    "else SA.call(e,a,v);}catch(_){}};"
    "const roots=[];for(const [rid] of p.b){const R=E.get(rid);if(!R||!IC.call(R))return false;roots.push(R);}"
    "const rs=new Set(roots),ge=new Set(p.ge.map(String)),"
    "ours=c=>c.nodeType===1&&HA.call(c,'data-vl-sheet');"
    "for(const R of roots)for(const c of [...CN.call(R)])if(!ours(c))RCH.call(R,c);"
    "for(const x of [...$('querySelectorAll')('[data-vl-id]')])if(!rs.has(x)&&ge.has(GA.call(x,'data-vl-id'))&&"
    "IC.call(x))RM.call(x);"
    "for(const id of p.ge)E.delete(id);for(const id of p.gt){const t=T.get(id);if(t){const "
    "m=PS.call(t);if(m&&m.nodeType===8)m.remove();t.remove();}T.delete(id);}"
    "const w=$('createTreeWalker')($('documentElement'),NodeFilter.SHOW_COMMENT),gt=new Set(p.gt.map(x=>'vl-t:'+x)),"
    "lost=[];let c;while((c=w.nextNode()))if(gt.has(c.data))lost.push(c);for(const m of lost){const "
    "n=m.nextSibling;if(n&&n.nodeType===3)n.remove();m.remove();}"
    "p.b.forEach(([,list],r)=>{const R=roots[r],made=[],f=$('createDocumentFragment')();"
    "for(const [pi,k,id,a,b,x] of list){const P=pi<0?R:made[pi],C=P&&(pi<0?f:P);let n=null;"
    "if(C&&(k===1||k===2)){AC.call(C,$('createComment')('vl-t:'+id));n=$('createTextNode')(k===1?a:dec(a));"
    "T.set(id,n);}else if(C){const ns=nsOf(a,P);try{n=$('createElementNS')(ns,ns===HTML?a.toLowerCase():a);}"
    "catch(_){}if(n){for(const at of b)setA(n,at);if(k>=3)n.textContent=k===3?x:dec(x);"
    "if(ns===HTML&&LN.call(n)==='img')imgs.push(n);E.set(id,n);}}"
    "if(n)AC.call(C,n);made.push(n);}IB.call(R,f,[...CN.call(R)].find(ours)||null);});"
    "if(!roots.every(R=>IC.call(R)))return false;"
    "return Promise.allSettled(imgs.filter(i=>!i.complete).map(i=>i.decode())).then(()=>$('fonts').ready)"
    ".then(()=>true);";

}  // namespace vl::layout
