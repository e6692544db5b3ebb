#!/usr/bin/env node
// The UI manager beside Chromium on the same tree: 1,000 views built in one batch, then 100 of them
// restyled. The engine's figures come from the benchmark host (zephra-run with the mounting probe)
// running app.js: from the end of the script's batch to the end of the mounting step on the main
// thread. Chromium's come from chromium.mjs: create, style, append, force layout; restyle, force
// layout. Both sides are warm medians over many rounds (the engine's cold first mount is printed
// beside them), run one after the other in this one command.
//
//   node bench/uimanager/bench.mjs --host build/bin/uimanager-bench-host --app build/bench/uimanager/apps/app.js
//                                  [--rounds 31] [--engine-only]

import { spawnSync } from 'node:child_process';
import { parseArgs, intArg } from '../../tests/flexbox/lib/args.mjs';
import { median, timeChromium } from './chromium.mjs';

const kGoals = { mount: 8, update: 2 };

function runEngine(host, app) {
  const p = spawnSync(host, ['--headless', '--until-idle', '--run-for', '120000', '--module', 'UIManagerBench', app], { encoding: 'utf8' });
  const line = (p.stderr ?? '').split('\n').find((l) => l.includes('bench='));
  if (p.status !== 0 || !line) throw new Error(`the benchmark host failed (exit ${p.status}):\n${(p.stderr ?? '').slice(-2000)}`);
  const report = JSON.parse(line.slice(line.indexOf('bench=') + 'bench='.length));
  const byLabel = (label) => report.results.filter((r) => r.label === label).map((r) => r.milliseconds);
  const mount = byLabel('mount');
  const update = byLabel('update');
  return {
    coldMount: mount[0],
    mount: mount.slice(1),
    update: update.slice(1),
    bytesPerView: median(report.heapGrowth) / report.views,
  };
}

async function main() {
  const args = parseArgs(process.argv.slice(2), { flags: ['engine-only'] });
  if (!args.host || !args.app) throw new Error('--host and --app are required');
  const rounds = intArg(args, 'rounds', 31);
  const engine = runEngine(args.host, args.app);
  const chromium = args['engine-only'] ? null : await timeChromium({ rounds });
  const row = (name, ours, theirs, goal) => {
    const line = `${name.padEnd(22)} engine ${ours.toFixed(3).padStart(8)} ms`;
    const browser = theirs === undefined ? '' : `   chromium ${theirs.toFixed(3).padStart(8)} ms   chromium/engine ${(theirs / ours).toFixed(2)}`;
    console.log(`${line}${browser}   goal < ${goal} ms: ${ours < goal ? 'met' : 'missed'}`);
  };
  console.log(`1,000 views in one batch, then 100 restyled; medians of ${engine.mount.length} engine rounds` + (chromium ? ` and ${chromium.mount.length} Chromium rounds` : ''));
  row('first mount (warm)', median(engine.mount), chromium ? median(chromium.mount) : undefined, kGoals.mount);
  row('update of 100 (warm)', median(engine.update), chromium ? median(chromium.update) : undefined, kGoals.update);
  console.log(`first mount (cold)     engine ${engine.coldMount.toFixed(3).padStart(8)} ms`);
  // The allocator's growth across one mount (median over the rounds): shadow views with their layout nodes, native views
  // with their layers, the registries; also what the script side allocated outside its own heap.
  console.log(`heap growth per mounted view (shadow view + native view, registries included): ${Math.round(engine.bytesPerView)} bytes`);
}

main().catch((error) => {
  console.error(`bench: ${error.message}`);
  process.exit(1);
});
