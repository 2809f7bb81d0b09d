// Test support: a small reader of the markup that react-dom/server writes, so that
// views can be checked by class name and text without a browser document.

export interface MarkupNode {
  tag: string;
  attrs: Record<string, string>;
  children: (MarkupNode | string)[];
}

const VOID = new Set(["br", "hr", "img", "input", "meta", "link"]);
const decode = (s: string) =>
  s.replace(/&(lt|gt|quot|#x27|#39|amp);/g, (_, e: string) => ({ lt: "<", gt: ">", quot: '"', "#x27": "'", "#39": "'", amp: "&" })[e] ?? "");

export function parseMarkup(html: string): MarkupNode {
  const root: MarkupNode = { tag: "#root", attrs: {}, children: [] };
  const stack = [root];
  const re = /<\/([a-z0-9]+)>|<([a-z0-9]+)((?:\s+[a-zA-Z-]+(?:="[^"]*")?)*)\s*(\/?)>|([^<]+)/g;
  for (let m = re.exec(html); m; m = re.exec(html)) {
    const top = stack[stack.length - 1];
    if (m[1]) stack.pop();
    else if (m[2]) {
      const attrs: Record<string, string> = {};
      for (const a of m[3].matchAll(/([a-zA-Z-]+)(?:="([^"]*)")?/g)) attrs[a[1]] = decode(a[2] ?? "");
      const node: MarkupNode = { tag: m[2], attrs, children: [] };
      top.children.push(node);
      if (!m[4] && !VOID.has(m[2])) stack.push(node);
    } else top.children.push(decode(m[5]));
  }
  return root;
}

export function textOf(node: MarkupNode | string): string {
  return typeof node === "string" ? node : node.children.map(textOf).join("");
}

/** Every element, in document order, whose class list holds `className`. */
export function byClass(node: MarkupNode, className: string): MarkupNode[] {
  const out: MarkupNode[] = [];
  const walk = (n: MarkupNode) => {
    if ((n.attrs.class ?? "").split(/\s+/).includes(className)) out.push(n);
    for (const c of n.children) if (typeof c !== "string") walk(c);
  };
  walk(node);
  return out;
}
