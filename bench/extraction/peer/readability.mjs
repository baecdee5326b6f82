// Readability.js over jsdom on each corpus page: prints one JSON line per page with its content
// markup and the time the parse and extraction took. Scripts never run (jsdom's default).
//   node readability.mjs CORPUS_ARTICLES_DIR
import { readFileSync, readdirSync, existsSync } from "node:fs";
import { join } from "node:path";
import { JSDOM, VirtualConsole } from "jsdom";
import { Readability } from "@mozilla/readability";

const dir = process.argv[2];
for (const name of readdirSync(dir).sort()) {
  const file = join(dir, name, "source.html");
  if (!existsSync(file)) continue;
  const html = readFileSync(file, "utf-8");
  const start = process.hrtime.bigint();
  let content = "", error = null;
  try {
    const dom = new JSDOM(html, { url: "http://fakehost/test/page.html", virtualConsole: new VirtualConsole() });
    const parsed = new Readability(dom.window.document).parse();
    content = parsed ? parsed.content : "";
    dom.window.close();
  } catch (e) {
    error = String(e);  // a page the peer cannot read counts as empty
  }
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  console.log(JSON.stringify({ name, ms, content, error }));
}
