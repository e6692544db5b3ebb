#!/usr/bin/env node
// Layout time of zephra-layout beside headless Chromium on the same trees.
//
//   node bench/flexbox-chromium/bench.mjs --zephra-layout build/bin/zephra-layout [--runs 21] [--shape NAME]
//   node bench/flexbox-chromium/bench.mjs --save DIR [--shape NAME]   (writes DIR/<shape>.json, for
//                                                                      profiling the engine alone)
//
// Shapes: a 10-ary tree of about 10,000 nodes whose leaves are 10x10 and grow; the same with about
// 100,000 nodes; one parent with 10,000 children; a deep random tree of 10,000 nodes. The engine
// reports its own median (`--time N`); Chromium's is timed in the page: change the root's width,
// then force layout, N times (the width alternates between the case's and 70% of it, a change
// large enough to reach the leaves in layout units). Prints both medians, Chromium's time divided
// by the engine's, and the share of boxes that the width change moves or resizes in Chromium.
//
// Every box shrinks and most grow, so that a change of the root's width reaches the whole tree:
// Chromium reuses the layout of any subtree whose available space did not change, and a tree
// that ignores the root's width would time nothing on its side.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { parseArgs, intArg } from '../../tests/flexbox/lib/args.mjs';
import { Oracle } from '../../tests/flexbox/lib/browser.mjs';
import { declarations, resolveDirection } from '../../tests/flexbox/lib/css.mjs';
import { Random } from '../../tests/flexbox/lib/generate.mjs';

const kGoal = 10;

function tenAry(levels) {
  const make = (depth) => {
    if (depth === levels) return { style: { width: 10, height: 10, flexGrow: 1, flexShrink: 1 }, children: [] };
    return {
      style: { flexDirection: depth % 2 ? 'column' : 'row', flexGrow: 1, flexShrink: 1 },
      children: Array.from({ length: 10 }, () => make(depth + 1)),
    };
  };
  return make(0);
}

function wide(count) {
  return {
    style: { flexDirection: 'row', flexWrap: 'wrap' },
    children: Array.from({ length: count }, () => ({ style: { width: 10, height: 10, flexGrow: 1, flexShrink: 1 }, children: [] })),
  };
}

// Each node hangs under one of the most recent nodes, which makes a tree hundreds of levels deep.
function deepRandom(count) {
  const r = new Random('bench', 'deep');
  const randomStyle = () => {
    const s = {};
    // Mostly columns: a column passes its whole width to each child, so boxes stay large enough
    // deep down to change with the root's width.
    s.flexDirection = r.pick(['column', 'column', 'column', 'column-reverse', 'row', 'row-reverse']);
    if (r.chance(0.4)) s.justifyContent = r.pick(['flex-start', 'center', 'flex-end', 'space-between', 'space-around']);
    // Items stretch and grow, so that every box's width follows the root's.
    s.flexGrow = r.pick([1, 1, 2, 3]);
    s.flexShrink = 1;
    if (r.chance(0.3)) s.height = r.int(5, 50);
    if (r.chance(0.05)) s.padding = r.int(0, 2);
    if (r.chance(0.05)) s.margin = r.int(0, 2);
    if (r.chance(0.1)) s.flexWrap = 'wrap';
    return s;
  };
  const nodes = [{ style: randomStyle(), children: [] }];
  while (nodes.length < count) {
    const back = Math.floor(r.next() * r.next() * 60);
    const parent = nodes[Math.max(0, nodes.length - 1 - back)];
    const node = { style: randomStyle(), children: [] };
    parent.children.push(node);
    nodes.push(node);
  }
  return nodes[0];
}

const count = (n) => 1 + n.children.reduce((a, c) => a + count(c), 0);
function depth(n) {
  let best = 0;
  const stack = [[n, 1]];
  while (stack.length) {
    const [m, d] = stack.pop();
    best = Math.max(best, d);
    for (const c of m.children) stack.push([c, d + 1]);
  }
  return best;
}

const kShapes = {
  'ten-ary-10k': () => tenAry(4),
  'ten-ary-100k': () => tenAry(5),
  'wide-10k': () => wide(10000),
  'deep-random-10k': () => deepRandom(10000),
};

function timeEngine(program, doc, runs) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'flexbox-bench-')), 'tree.json');
  fs.writeFileSync(file, JSON.stringify(doc));
  const p = spawnSync(program, ['--time', String(runs), file], { encoding: 'utf8', maxBuffer: 1 << 30 });
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  const m = /median_us=([\d.eE+-]+)/.exec(p.stderr ?? '');
  if (p.status !== 0 || !m) throw new Error(`zephra-layout failed (exit ${p.status}): ${(p.stderr ?? '').slice(0, 300)}`);
  return Number(m[1]);
}

// Builds the tree with DOM calls (the HTML parser caps nesting depth), then times a forced layout
// after each change of the root's width.
async function timeChromium(oracle, doc, runs) {
  const styles = [];
  const flatten = (node, dir) => {
    const d = resolveDirection(node.style, dir);
    return { css: declarations(node.style, d), children: node.children.map((c) => flatten(c, d)) };
  };
  styles.push(flatten(doc.root, doc.direction));
  await oracle.page.setContent('<!DOCTYPE html><html><head><style>body{margin:0}</style></head><body></body></html>');
  return oracle.page.evaluate(({ tree, width, height, runs }) => {
    const build = (n) => {
      const e = document.createElement('div');
      e.style.cssText = n.css;
      for (const c of n.children) e.appendChild(build(c));
      return e;
    };
    const root = build(tree);
    if (height !== null) root.style.height = `${height}px`;
    document.body.appendChild(root);
    const times = [];
    for (let i = 0; i < runs + 3; i++) {
      root.style.width = `${i % 2 ? width * 0.7 : width}px`;
      const t0 = performance.now();
      void root.offsetHeight;
      const t1 = performance.now();
      if (i >= 3) times.push((t1 - t0) * 1000);
    }
    // How much of the tree the width change reaches: boxes that move or resize between the two widths.
    const all = [root, ...root.querySelectorAll('div')];
    const widths = () => all.map((e) => { const r = e.getBoundingClientRect(); return `${r.left} ${r.width} ${r.top} ${r.height}`; });
    root.style.width = `${width}px`;
    const a = widths();
    root.style.width = `${width * 0.7}px`;
    const b = widths();
    const reached = a.filter((w, i) => w !== b[i]).length / all.length;
    times.sort((x, y) => x - y);
    return { median: times[Math.floor(times.length / 2)], reached };
  }, { tree: styles[0], width: doc.width, height: doc.height, runs });
}

async function main() {
  const args = parseArgs(process.argv.slice(2), { flags: ['chromium-only'], multi: ['shape'] });
  const program = args['zephra-layout'];
  const chromiumOnly = Boolean(args['chromium-only']);
  if (!chromiumOnly && !args.save && (!program || !fs.existsSync(program))) {
    throw new Error('usage: bench.mjs --zephra-layout PATH [--runs N] [--shape NAME] [--chromium-only] | --save DIR [--shape NAME]');
  }
  const runs = intArg(args, 'runs', 21);
  const shapes = args.shape.length ? args.shape : Object.keys(kShapes);
  const document = (shape) => {
    if (!kShapes[shape]) throw new Error(`unknown shape "${shape}"; shapes: ${Object.keys(kShapes).join(', ')}`);
    return { width: 1000, height: null, direction: 'ltr', scale: 0, root: kShapes[shape]() };
  };
  if (args.save) {
    fs.mkdirSync(args.save, { recursive: true });
    for (const shape of shapes) fs.writeFileSync(path.join(args.save, `${shape}.json`), JSON.stringify(document(shape)));
    return 0;
  }
  const oracle = await Oracle.launch();
  const rows = [];
  try {
    for (const shape of shapes) {
      const doc = document(shape);
      const { median: chromium, reached } = await timeChromium(oracle, doc, runs);
      const engine = chromiumOnly ? NaN : timeEngine(program, doc, runs);
      rows.push({ shape, nodes: count(doc.root), depth: depth(doc.root), reached, engine, chromium, ratio: chromium / engine });
    }
  } finally {
    await oracle.close();
  }
  const f = (v) => (Number.isFinite(v) ? v.toFixed(0) : '-');
  console.log('shape              nodes   depth  resized   zephra-layout us   chromium us   chromium/zephra');
  for (const r of rows) {
    const ratio = r.ratio >= 1 ? r.ratio.toFixed(1) : r.ratio.toPrecision(2);
    const verdict = Number.isFinite(r.ratio) ? `${ratio}x${r.ratio >= kGoal ? '' : ` (goal ${kGoal}x)`}` : '-';
    console.log(`${r.shape.padEnd(17)} ${String(r.nodes).padStart(6)}  ${String(r.depth).padStart(6)}  ${(100 * r.reached).toFixed(0).padStart(6)}%  ` +
      `${f(r.engine).padStart(17)}  ${f(r.chromium).padStart(12)}   ${verdict}`);
  }
  return 0;
}

main().then((code) => process.exit(code), (e) => {
  console.error(`bench.mjs: ${e.message}`);
  process.exit(2);
});
