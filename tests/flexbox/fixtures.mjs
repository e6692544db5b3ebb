#!/usr/bin/env node
// Runs the shared flexbox fixture folder through zephra-layout.
//
//   node tests/flexbox/fixtures.mjs --zephra-layout build/bin/zephra-layout /path/to/flex-html
//
// Each fixture page is loaded in headless Chromium as it is (from where it lies), read in
// left-to-right and right-to-left, translated into a case with every web default written out, and
// laid out by the engine; every box must agree within 0.05 points. Fixtures using what the engine
// does not have are left out and counted by reason. Exits 1 when fewer than --threshold percent
// of the included cases pass, 77 when the folder is absent. --self-check lays the translated cases
// out in Chromium in place of the engine, which tests the translation itself.

import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs, intArg } from './lib/args.mjs';
import { Oracle } from './lib/browser.mjs';
import { compareFrames, formatCase, formatDifferences, kTolerance } from './lib/compare.mjs';
import { caseHtml } from './lib/css.mjs';
import { defaultJobs, mapPool, runEngine } from './lib/engine.mjs';
import { expectedFrames, readFixtureInPage, translateFixture } from './lib/fixture.mjs';

const kSkip = 77;

function fixtureDir(folder) {
  for (const dir of [path.join(folder, 'test_fixtures', 'flex'), folder]) {
    if (fs.existsSync(dir) && fs.readdirSync(dir).some((f) => f.endsWith('.html'))) return dir;
  }
  return null;
}

async function readAll(oracle, dir, names) {
  const out = [];
  for (const name of names) {
    await oracle.page.goto(pathToFileURL(path.join(dir, name)).href);
    await oracle.page.evaluate(() => document.fonts.ready.then(() => undefined));
    const variants = {};
    for (const direction of ['ltr', 'rtl']) {
      variants[direction] = await oracle.page.evaluate(readFixtureInPage, `border-box ${direction}`);
    }
    out.push({ name: name.replace(/\.html$/, ''), variants });
  }
  return out;
}

async function main() {
  const args = parseArgs(process.argv.slice(2), { flags: ['self-check', 'verbose'], multi: ['only'] });
  const folder = args._[0];
  if (!folder) throw new Error('usage: fixtures.mjs --zephra-layout PATH [--threshold P] [--only NAME] [--self-check] [--verbose] FOLDER');
  const dir = fixtureDir(folder);
  if (!dir) {
    console.log(`skipped: no flexbox fixtures in ${folder}`);
    return kSkip;
  }
  const selfCheck = Boolean(args['self-check']);
  const program = args['zephra-layout'];
  if (!selfCheck) {
    if (!program) throw new Error('--zephra-layout is required (or --self-check)');
    if (!fs.existsSync(program)) throw new Error(`zephra-layout not found at ${program}`);
  }
  const threshold = intArg(args, 'threshold', 95);
  let names = fs.readdirSync(dir).filter((f) => f.endsWith('.html')).sort();
  if (args.only.length) names = names.filter((n) => args.only.includes(n.replace(/\.html$/, '')));

  const started = Date.now();
  const oracle = await Oracle.launch();
  let cases;
  const excluded = new Map(); // reason -> fixture names
  let included = 0;
  try {
    const fixtures = await readAll(oracle, dir, names);
    cases = [];
    for (const f of fixtures) {
      const translated = ['ltr', 'rtl'].map((d) => ({ d, ...translateFixture(f.variants[d], d) }));
      const reasons = [...new Set(translated.flatMap((t) => t.reasons ?? []))];
      if (reasons.length) {
        for (const r of reasons) excluded.set(r, [...(excluded.get(r) ?? []), f.name]);
        continue;
      }
      included++;
      for (const t of translated) {
        cases.push({ name: `${f.name} (${t.d})`, doc: t.doc, expected: expectedFrames(f.variants[t.d].tree) });
      }
    }
    let actual;
    if (selfCheck) {
      // A measured leaf has no HTML form; the self-check covers the rest.
      const hasMeasure = (n) => Boolean(n.measure) || n.children.some(hasMeasure);
      const before = cases.length;
      cases = cases.filter((c) => !hasMeasure(c.doc.root));
      console.log(`self-check: ${before - cases.length} cases with measured leaves left out`);
      actual = (await oracle.layout(cases.map((c) => caseHtml(c.doc)))).map((frame) => ({ frame }));
    } else {
      actual = await mapPool(cases, intArg(args, 'jobs', defaultJobs()), (c) => runEngine(program, c.doc));
    }
    cases.forEach((c, i) => {
      c.error = actual[i].error;
      c.diffs = c.error ? [] : compareFrames(c.expected, actual[i].frame, kTolerance);
    });
  } finally {
    await oracle.close();
  }

  const failed = cases.filter((c) => c.error || c.diffs.length);
  console.log(`fixtures: ${names.length} read, ${included} included (${cases.length} cases: ltr and rtl), ${names.length - included} excluded`);
  console.log('excluded, by reason (a fixture may have several):');
  for (const [reason, list] of [...excluded].sort((a, b) => b[1].length - a[1].length)) {
    console.log(`  ${String(list.length).padStart(4)}  ${reason}${args.verbose ? `: ${list.join(' ')}` : ''}`);
  }
  for (const c of failed) {
    console.log(`\n--- ${c.name}`);
    if (args.verbose) console.log(formatCase(c.doc));
    console.log(c.error ? `engine error: ${c.error}` : formatDifferences(c.diffs, 4));
    if (args.verbose) console.log(`input: ${JSON.stringify(c.doc)}`);
  }
  const passed = cases.length - failed.length;
  const rate = cases.length ? (100 * passed) / cases.length : 0;
  console.log(`\nfixture cases: ${passed}/${cases.length} passed (${rate.toFixed(2)}%), threshold ${threshold}%` +
    ` (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  return rate >= threshold ? 0 : 1;
}

main().then((code) => process.exit(code), (e) => {
  console.error(`fixtures.mjs: ${e.stack ?? e.message}`);
  process.exit(2);
});
