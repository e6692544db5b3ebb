// Compares frame trees ([left, top, width, height, children]) and formats the differences.

export const kTolerance = 0.05;

// Returns the boxes that differ, each {path, expected, actual}; an empty list means a match.
// A path names a node by child indices from the root: "root", "root.2.0".
export function compareFrames(expected, actual, tolerance = kTolerance, path = 'root', out = []) {
  const differs = [0, 1, 2, 3].some((i) => !(Math.abs(expected[i] - actual[i]) <= tolerance));
  if (differs) out.push({ path, expected: expected.slice(0, 4), actual: actual.slice(0, 4) });
  const ec = expected[4];
  const ac = actual[4];
  if (ec.length !== ac.length) {
    out.push({ path, note: `expected ${ec.length} children, engine gave ${ac.length}` });
    return out;
  }
  ec.forEach((c, i) => compareFrames(c, ac[i], tolerance, `${path}.${i}`, out));
  return out;
}

const fmt = (v) => (Number.isInteger(v) ? `${v}` : v.toFixed(4).replace(/0+$/, ''));
export const formatFrame = (f) => `{left ${fmt(f[0])}, top ${fmt(f[1])}, width ${fmt(f[2])}, height ${fmt(f[3])}}`;

export function formatDifferences(diffs, limit = 8) {
  const lines = diffs.slice(0, limit).map((d) => (d.note
    ? `  ${d.path}: ${d.note}`
    : `  ${d.path}: expected ${formatFrame(d.expected)}\n  ${' '.repeat(d.path.length)}  engine   ${formatFrame(d.actual)}`));
  if (diffs.length > limit) lines.push(`  ... and ${diffs.length - limit} more`);
  return lines.join('\n');
}

// A compact, readable rendering of a case: one node a line, indented by depth.
export function formatCase(doc) {
  const lines = [`available ${doc.width ?? 'unbounded'} x ${doc.height ?? 'unbounded'}, direction ${doc.direction}`];
  const walk = (node, path, depth) => {
    const style = JSON.stringify(node.style ?? {});
    const measure = node.measure ? ` measure ${JSON.stringify(node.measure)}` : '';
    lines.push(`${'  '.repeat(depth)}${path} ${style}${measure}`);
    (node.children ?? []).forEach((c, i) => walk(c, `${path}.${i}`, depth + 1));
  };
  walk(doc.root, 'root', 1);
  return lines.join('\n');
}
