// Shrinks a failing case: drops nodes, children and style props, and simplifies values, for as
// long as the smaller case still fails the same way.

const clone = (x) => structuredClone(x);

function nodeAt(doc, path) {
  let n = doc.root;
  for (const i of path) n = n.children[i];
  return n;
}

function paths(node, prefix = [], out = []) {
  out.push(prefix);
  (node.children ?? []).forEach((c, i) => paths(c, [...prefix, i], out));
  return out;
}

// Every case one step simpler than `doc`, the biggest cuts first.
function* candidates(doc) {
  const all = paths(doc.root);
  for (const p of all) {
    if (p.length === 0) continue;
    const d = clone(doc);
    nodeAt(d, p.slice(0, -1)).children.splice(p[p.length - 1], 1);
    yield d;
  }
  for (const p of all) {
    if (!nodeAt(doc, p).children?.length) continue;
    const d = clone(doc);
    nodeAt(d, p).children = [];
    yield d;
  }
  for (const p of all) {
    for (const key of Object.keys(nodeAt(doc, p).style ?? {})) {
      const d = clone(doc);
      delete nodeAt(d, p).style[key];
      yield d;
    }
  }
  if (doc.direction === 'rtl') yield { ...clone(doc), direction: 'ltr' };
  for (const p of all) {
    const style = nodeAt(doc, p).style ?? {};
    for (const [key, v] of Object.entries(style)) {
      const simpler = [];
      if (typeof v === 'number' && !Number.isInteger(v)) simpler.push(Math.round(v));
      if (typeof v === 'number' && Math.abs(v) > 10 && v % 10 !== 0) simpler.push(Math.round(v / 10) * 10);
      for (const s of simpler) {
        const d = clone(doc);
        nodeAt(d, p).style[key] = s;
        yield d;
      }
    }
  }
}

const kindOf = (result) => (result.error ? 'error' : 'mismatch');

// `check(docs)` resolves to results with {failed, error}. Returns the smallest failing case found
// and its result.
// Stops at `deadline` (a Date.now() value) with the smallest case found so far.
export async function shrink(doc, result, check, { chunk = 48, maxRounds = 200, deadline = Infinity } = {}) {
  const kind = kindOf(result);
  let best = doc;
  let bestResult = result;
  for (let round = 0; round < maxRounds && Date.now() < deadline; round++) {
    const list = [...candidates(best)];
    let found = null;
    for (let i = 0; i < list.length && !found && Date.now() < deadline; i += chunk) {
      const slice = list.slice(i, i + chunk);
      const results = await check(slice);
      const j = results.findIndex((r) => r.failed && kindOf(r) === kind);
      if (j >= 0) found = { doc: slice[j], result: results[j] };
    }
    if (!found) break;
    best = found.doc;
    bestResult = found.result;
  }
  return { doc: best, result: bestResult };
}
