#!/usr/bin/env node
// Text beside Chromium: 1,000 texts (about 40 characters, every fifth with nested styled runs,
// half wrapping to two or three lines) built in one batch, then 100 of them changed. The engine's
// figures come from the benchmark host (zephra-run with the mounting probe) running app.js: from
// the end of the script's batch to the end of the mounting step. Chromium's from chromium.mjs:
// spans in divs of the same widths and font, forced layout. Warm medians; one command runs both.
//
//   node bench/text/bench.mjs --host build/bin/uimanager-bench-host --app build/bench/text/apps/app.js [--rounds 21] [--engine-only]
//
// Run with the pinned fonts (ZEPHRA_FONTCONFIG_FILE=platform/text/testing/fonts.conf) so both
// sides draw DejaVu Sans.

import { spawnSync } from 'node:child_process';
import { parseArgs, intArg } from '../../tests/flexbox/lib/args.mjs';
import { median } from '../uimanager/chromium.mjs';
import { timeChromium } from './chromium.mjs';

function runEngine(host, app) {
  const p = spawnSync(host, ['--headless', '--until-idle', '--run-for', '300000', '--module', 'TextBench', app], { encoding: 'utf8' });
  const line = (p.stderr ?? '').split('\n').find((l) => l.includes('bench='));
  if (p.status !== 0 || !line) throw new Error(`the benchmark host failed (exit ${p.status}):\n${(p.stderr ?? '').slice(-2000)}`);
  const report = JSON.parse(line.slice(line.indexOf('bench=') + 'bench='.length));
  const byLabel = (label) => report.results.filter((r) => r.label === label).map((r) => r.milliseconds);
  const mount = byLabel('mount');
  const update = byLabel('update');
  return { coldMount: mount[0], mount: mount.slice(1), update: update.slice(1) };
}

async function main() {
  const args = parseArgs(process.argv.slice(2), { flags: ['engine-only'] });
  if (!args.host || !args.app) throw new Error('--host and --app are required');
  const rounds = intArg(args, 'rounds', 21);
  const engine = runEngine(args.host, args.app);
  const chromium = args['engine-only'] ? null : await timeChromium({ rounds });
  const row = (name, ours, theirs) => {
    const line = `${name.padEnd(24)} engine ${ours.toFixed(3).padStart(8)} ms`;
    const browser = theirs === undefined ? '' : `   chromium ${theirs.toFixed(3).padStart(8)} ms   chromium/engine ${(theirs / ours).toFixed(2)}`;
    console.log(`${line}${browser}   goal (at least as fast): ${theirs === undefined ? 'n/a' : ours <= theirs ? 'met' : 'missed'}`);
  };
  console.log(`1,000 texts in one batch, then 100 changed; medians of ${engine.mount.length} engine rounds` + (chromium ? ` and ${chromium.mount.length} Chromium rounds` : ''));
  row('first layout (warm)', median(engine.mount), chromium ? median(chromium.mount) : undefined);
  row('update of 100 (warm)', median(engine.update), chromium ? median(chromium.update) : undefined);
  console.log(`first layout (cold)      engine ${engine.coldMount.toFixed(3).padStart(8)} ms`);
}

main().catch((error) => {
  console.error(`bench: ${error.message}`);
  process.exit(1);
});
