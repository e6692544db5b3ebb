#!/usr/bin/env node
// Checks that two zephra-layout binaries print byte-identical frames, for speed work that must not
// change any result.
//
//   node bench/layout/same-output.mjs --before OLD_BIN --after NEW_BIN [--per-group 20] [--seed 1]
//        [--trees DIR]
//
// Documents: --per-group trees of every random-generator group, each at scales 0, 2 and 3 (so 660
// with the defaults), plus every DIR/*.json (for example the bench trees that
// `bench/flexbox-chromium/bench.mjs --save DIR` writes). Prints the first differing documents and
// exits 1 when any differs or either binary fails.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { parseArgs, intArg } from '../../tests/flexbox/lib/args.mjs';
import { defaultJobs, mapPool } from '../../tests/flexbox/lib/engine.mjs';
import { generateCase, kGroups } from '../../tests/flexbox/lib/generate.mjs';

function run(program, file) {
  return new Promise((resolve) => {
    const child = spawn(program, [file], { stdio: ['ignore', 'pipe', 'pipe'] });
    const out = [];
    let err = '';
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => { err += d; });
    child.on('error', (e) => resolve({ code: -1, out: '', err: e.message }));
    child.on('close', (code, signal) => resolve({ code: signal ? signal : code, out: Buffer.concat(out).toString(), err }));
  });
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const before = args.before;
  const after = args.after;
  if (!before || !after) throw new Error('usage: same-output.mjs --before OLD_BIN --after NEW_BIN [--per-group N] [--seed S] [--trees DIR]');
  const perGroup = intArg(args, 'per-group', 20);
  const seed = String(args.seed ?? 1);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'same-output-'));
  const files = [];
  for (const group of Object.keys(kGroups)) {
    for (let i = 0; i < perGroup; i++) {
      const doc = generateCase(seed, group, i);
      for (const scale of [0, 2, 3]) {
        const file = path.join(dir, `${group}-${i}-scale${scale}.json`);
        fs.writeFileSync(file, JSON.stringify({ ...doc, scale }));
        files.push(file);
      }
    }
  }
  if (args.trees) {
    for (const name of fs.readdirSync(args.trees).sort()) {
      if (name.endsWith('.json')) files.push(path.join(args.trees, name));
    }
  }
  const differing = [];
  await mapPool(files, defaultJobs(), async (file) => {
    const [a, b] = await Promise.all([run(before, file), run(after, file)]);
    if (a.code !== 0 || b.code !== 0 || a.out !== b.out) differing.push({ file, a, b });
  });
  for (const d of differing.slice(0, 10)) {
    console.log(`differs: ${d.file} (exit ${d.a.code} / ${d.b.code})${d.a.err || d.b.err ? `: ${(d.a.err + d.b.err).slice(0, 200)}` : ''}`);
  }
  console.log(`${files.length - differing.length}/${files.length} documents identical`);
  if (!differing.length) fs.rmSync(dir, { recursive: true, force: true });
  return differing.length ? 1 : 0;
}

main().then((code) => process.exit(code), (e) => { console.error(e.message ?? e); process.exit(2); });
