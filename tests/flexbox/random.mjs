#!/usr/bin/env node
// Random-tree conformance of zephra-layout against headless Chromium.
//
//   node tests/flexbox/random.mjs --zephra-layout build/bin/zephra-layout --trees 2000 --seed 1 [--group wrap]
//
// Each group's trees are laid out in Chromium (many per page) and by zephra-layout (one process per
// tree, several at once); every box must agree within 0.05 points. Prints the pass rate per group,
// shrinks the first failures of each group to small cases, and exits 1 when a group passes fewer
// than --threshold percent of its trees. --oracle-only runs just the Chromium side.

import fs from 'node:fs';
import path from 'node:path';
import { parseArgs, intArg } from './lib/args.mjs';
import { Oracle } from './lib/browser.mjs';
import { Checker } from './lib/check.mjs';
import { formatCase, formatDifferences, kTolerance } from './lib/compare.mjs';
import { casePage } from './lib/css.mjs';
import { defaultJobs } from './lib/engine.mjs';
import { generateCase, kGroups } from './lib/generate.mjs';
import { shrink } from './lib/shrink.mjs';

const kUsage = `usage: random.mjs --zephra-layout PATH [--trees N] [--seed S] [--group G[,G...]] [--only INDEX]
       [--threshold PERCENT] [--shrink K] [--shrink-seconds S] [--batch N] [--jobs N] [--out DIR]
       [--oracle-only] [--list-groups]`;

async function main() {
  const args = parseArgs(process.argv.slice(2), { flags: ['oracle-only', 'list-groups'], multi: ['group'] });
  if (args['list-groups']) {
    console.log(Object.keys(kGroups).join('\n'));
    return 0;
  }
  const program = args['zephra-layout'];
  const oracleOnly = Boolean(args['oracle-only']);
  if (!program && !oracleOnly) throw new Error(`--zephra-layout is required\n${kUsage}`);
  if (program && !fs.existsSync(program)) throw new Error(`zephra-layout not found at ${program}`);
  const trees = intArg(args, 'trees', 2000);
  const seed = String(args.seed ?? 1);
  const threshold = intArg(args, 'threshold', 99.5);
  const shrinkCount = intArg(args, 'shrink', 3);
  const shrinkSeconds = intArg(args, 'shrink-seconds', 20);
  const batch = intArg(args, 'batch', 500);
  const groups = args.group.length ? args.group : Object.keys(kGroups);
  for (const g of groups) if (!kGroups[g]) throw new Error(`unknown group "${g}"; groups: ${Object.keys(kGroups).join(', ')}`);
  const only = args.only === undefined ? null : intArg(args, 'only');
  if (args.out) fs.mkdirSync(args.out, { recursive: true });

  const started = Date.now();
  const oracle = await Oracle.launch();
  const checker = new Checker({ oracle, program, jobs: intArg(args, 'jobs', defaultJobs()), tolerance: kTolerance });
  const summary = [];
  try {
    for (const group of groups) {
      const indices = only !== null ? [only] : Array.from({ length: trees }, (_, i) => i);
      const failures = [];
      let passed = 0;
      for (let b = 0; b < indices.length; b += batch) {
        const ids = indices.slice(b, b + batch);
        const docs = ids.map((i) => generateCase(seed, group, i));
        if (oracleOnly) {
          await checker.expected(docs);
          passed += docs.length;
          continue;
        }
        const results = await checker.check(docs);
        results.forEach((r, k) => {
          if (r.failed) failures.push({ index: ids[k], doc: docs[k], result: r });
          else passed++;
        });
      }
      const rate = (100 * passed) / indices.length;
      const ok = rate >= threshold;
      summary.push({ group, passed, total: indices.length, rate, ok });
      console.log(`group ${group}: ${passed}/${indices.length} passed (${rate.toFixed(2)}%)${ok ? '' : ` BELOW ${threshold}%`}`);
      if (failures.length) console.log(`  failing trees: ${failures.map((f) => f.index).slice(0, 40).join(' ')}${failures.length > 40 ? ' ...' : ''}`);
      for (const f of failures.slice(0, shrinkCount)) {
        const deadline = Date.now() + 1000 * shrinkSeconds;
        const small = await shrink(f.doc, f.result, (docs) => checker.check(docs), { deadline });
        report(group, seed, f, small, args.out);
      }
    }
  } finally {
    await oracle.close();
  }
  const failedGroups = summary.filter((s) => !s.ok);
  console.log(`\n${summary.length - failedGroups.length} groups at or above ${threshold}%, ${failedGroups.length} below` +
    ` (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  return failedGroups.length ? 1 : 0;
}

function report(group, seed, failure, small, outDir) {
  const r = small.result;
  console.log(`\n--- ${group} tree ${failure.index} (replay: --group ${group} --seed ${seed} --only ${failure.index})`);
  console.log(`shrunk case:\n${formatCase(small.doc)}`);
  console.log(r.error ? `engine error: ${r.error}` : formatDifferences(r.diffs));
  console.log(`input: ${JSON.stringify(small.doc)}`);
  if (outDir) {
    const base = path.join(outDir, `${group}-${failure.index}`);
    fs.writeFileSync(`${base}.json`, JSON.stringify(small.doc, null, 1) + '\n');
    fs.writeFileSync(`${base}.html`, casePage(small.doc));
    console.log(`written: ${base}.json, ${base}.html`);
  }
}

main().then((code) => process.exit(code), (e) => {
  console.error(`random.mjs: ${e.message}`);
  process.exit(2);
});
