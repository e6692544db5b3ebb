// The browser's half of the benchmark: the same tree of divs built from a script in headless
// Chromium (create, style, append, then force layout), then the same 100 views changed (style,
// then force layout). Times are taken inside the page with performance.now(), which Chromium
// coarsens to about 0.1 ms, so each figure is the median of many rounds.

import { Oracle } from '../../tests/flexbox/lib/browser.mjs';
import { buildTree, cssStyle, updates } from './tree.mjs';

// The engine's layout defaults, so both sides lay out the same boxes: flex containers that
// stack in a column, border-box sizes, no shrinking, no minimum content size.
const kBaseCss =
  '.v{display:flex;box-sizing:border-box;position:relative;flex-direction:column;flex-shrink:0;' +
  'align-items:stretch;align-content:flex-start;min-width:0;min-height:0;border:0 solid}';

function toPage(views) {
  const convert = (v) => ({ id: v.id, css: cssStyle(v.style), children: v.children.map(convert) });
  return views.map(convert);
}

// Returns { mount: [ms...], update: [ms...], boxes } over `rounds` measured rounds after `warmup`.
export async function timeChromium({ rounds = 31, warmup = 5, width = 390, height = 844 } = {}) {
  const views = buildTree();
  const change = updates(views).map((u) => ({ id: u.id, css: cssStyle(u.style) }));
  const oracle = await Oracle.launch();
  try {
    await oracle.page.setContent(`<!DOCTYPE html><html><head><style>body{margin:0}${kBaseCss}</style></head><body></body></html>`);
    return await oracle.page.evaluate(
      ({ tree, change, rounds, warmup, width, height }) => {
        const mount = [];
        const update = [];
        let boxes = 0;
        for (let round = 0; round < warmup + rounds; round += 1) {
          const byId = new Map();
          const t0 = performance.now();
          const root = document.createElement('div');
          root.className = 'v';
          root.style.width = `${width}px`;
          root.style.height = `${height}px`;
          const build = (v) => {
            const e = document.createElement('div');
            e.className = 'v';
            for (const [property, value] of v.css) e.style.setProperty(property, value);
            for (const c of v.children) e.appendChild(build(c));
            byId.set(v.id, e);
            return e;
          };
          for (const v of tree) root.appendChild(build(v));
          document.body.appendChild(root);
          void root.offsetHeight;
          const t1 = performance.now();
          for (const u of change) {
            const e = byId.get(u.id);
            for (const [property, value] of u.css) e.style.setProperty(property, value);
          }
          void root.offsetHeight;
          const t2 = performance.now();
          boxes = root.querySelectorAll('div').length;
          root.remove();
          if (round >= warmup) {
            mount.push(t1 - t0);
            update.push(t2 - t1);
          }
        }
        return { mount, update, boxes };
      },
      { tree: toPage(views), change, rounds, warmup, width, height },
    );
  } finally {
    await oracle.close();
  }
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
