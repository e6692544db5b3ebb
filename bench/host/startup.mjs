#!/usr/bin/env node
// The application's start-up beside Chromium's, and what it costs while idle, in one run.
//
// Start-up: from process start to the first painted frame with content. vantorel (with the example
// application as main.jsbundle beside it) logs "First frame with content presented" right after
// presenting that frame; the time is taken when the line arrives here. Chromium (headless, the
// flags of the layout oracle) opens a page with the same content (a header, three rows, two
// buttons) from a file; its time is the page's own first-paint entry (boxes of colour are not
// "contentful" to the browser, but they are the page's whole content) on the wall
// clock, so Chromium is not charged for reporting it. Both sides start from the moment before the
// process is spawned; the figure per side is the median of the rounds, after one warm-up round
// each (files in the page cache for both).
//
// Idle: after the first frame vantorel is left alone; its peak resident memory (VmHWM) is read,
// and its context switches (voluntary and involuntary, every thread) are counted over a window of
// seconds: each one is a wake-up.
//
//   node bench/host/startup.mjs --vantorel build/bin/vantorel [--rounds 7] [--idle-seconds 5]
//                               [--engine-only] [--display]   (--display: the current X display,
//                                                             else SDL's offscreen driver)

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs, intArg } from '../../tests/flexbox/lib/args.mjs';
import { kChromiumArgs } from '../../tests/flexbox/lib/browser.mjs';

const kGoals = { startupMs: 100, chromiumRatio: 3, peakRssMB: 40, wakeupsPerSecond: 0 };
const now = () => performance.timeOrigin + performance.now();
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves with the first line of the stream (standard error) that matches, and the time it came.
function waitForLine(child, pattern, limitMs, what) {
  return new Promise((resolve, reject) => {
    let buffered = '';
    const timer = setTimeout(() => reject(new Error(`${what}: no line matching ${pattern} after ${limitMs} ms:\n${buffered.slice(-2000)}`)), limitMs);
    child.stderr.on('data', (chunk) => {
      const arrived = now();
      buffered += chunk.toString();
      const match = buffered.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve({ match, arrived });
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} ended (exit ${code}) before a line matching ${pattern}:\n${buffered.slice(-2000)}`));
    });
  });
}

function threadCounters(pid) {
  let switches = 0;
  const busy = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    const status = fs.readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8');
    const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
    const count = field('voluntary_ctxt_switches') + field('nonvoluntary_ctxt_switches');
    switches += count;
    busy.push({ name: status.match(/^Name:\s+(.*)$/m)?.[1] ?? task, count });
  }
  return { switches, busy };
}

function memoryOf(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kB = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? NaN);
  return { peakMB: kB('VmHWM') / 1024, residentMB: kB('VmRSS') / 1024 };
}

async function runEngine(vantorel, { display, idleSeconds }) {
  const env = { ...process.env };
  if (!display) {
    env.SDL_VIDEODRIVER = 'offscreen';
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
  }
  const started = now();
  const child = spawn(vantorel, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  try {
    const { arrived } = await waitForLine(child, /First frame with content presented/, 30000, 'vantorel');
    const result = { startupMs: arrived - started };
    if (idleSeconds > 0) {
      // Let the start's last work settle, then count.
      await sleep(1000);
      const before = threadCounters(child.pid);
      await sleep(idleSeconds * 1000);
      const after = threadCounters(child.pid);
      result.wakeupsPerSecond = (after.switches - before.switches) / idleSeconds;
      result.wakingThreads = after.busy
        .map((thread) => ({ name: thread.name, count: thread.count - (before.busy.find((b) => b.name === thread.name)?.count ?? 0) }))
        .filter((thread) => thread.count > 0);
      Object.assign(result, memoryOf(child.pid));
    }
    return result;
  } finally {
    child.kill('SIGKILL');
  }
}

// The example application's screen as a page: the same boxes, colours and sizes.
function examplePage() {
  const bar = (width, height, colour, top = 0) => `<div style="width:${width};height:${height}px;margin-top:${top}px;border-radius:3px;background:${colour}"></div>`;
  const row = (fraction) => `<div style="margin:12px 16px 0;padding:14px;border-radius:10px;background:#fff">${bar(`${fraction * 100}%`, 12, '#b8c0cc')}${bar('40%', 10, '#d5dae1', 8)}</div>`;
  const button = (colour) => `<div style="display:flex;flex-direction:column;align-items:center"><div style="width:150px;height:56px;border-radius:12px;background:${colour}"></div><div style="width:150px;margin-top:10px;min-height:12px"></div></div>`;
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><style>body{margin:0;width:390px;height:844px;background:#f4f5f7;font:0/0 sans-serif}</style></head><body>
<div style="height:96px;padding:44px 20px 0;box-sizing:border-box;display:flex;flex-direction:column;justify-content:center;background:#1f3a5f">${bar('140px', 20, '#e8eef6')}</div>
${row(0.8)}${row(0.6)}${row(0.7)}
<div style="display:flex;flex-direction:row;justify-content:space-around;margin-top:28px">${button('#2e7d32')}${button('#6a1b9a')}</div>
<script>new PerformanceObserver((list) => { for (const e of list.getEntries()) if (e.name === 'first-paint') console.log('fcp=' + (performance.timeOrigin + e.startTime)); }).observe({ type: 'paint', buffered: true });</script>
</body></html>`;
}

async function runChromium(pagePath, profile) {
  const executable = process.env.CHROMIUM ?? '/usr/bin/chromium';
  const started = now();
  const child = spawn(executable, [...kChromiumArgs, '--enable-logging=stderr', '--v=0', `--user-data-dir=${profile}`,
    '--window-size=390,844', `file://${pagePath}`], { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  try {
    const { match } = await waitForLine(child, /fcp=([0-9.]+)/, 60000, 'chromium');
    return { startupMs: Number(match[1]) - started };
  } finally {
    // The browser and every helper process it started.
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      child.kill('SIGKILL');
    }
  }
}

async function main() {
  const args = parseArgs(process.argv.slice(2), { flags: ['engine-only', 'display'] });
  if (!args.vantorel) throw new Error('--vantorel is required (build/bin/vantorel, with main.jsbundle beside it)');
  const rounds = intArg(args, 'rounds', 7);
  const idleSeconds = intArg(args, 'idle-seconds', 5);
  const display = Boolean(args.display);

  await runEngine(args.vantorel, { display, idleSeconds: 0 }); // warm-up
  const engine = [];
  for (let round = 0; round < rounds; round += 1) engine.push(await runEngine(args.vantorel, { display, idleSeconds: round === 0 ? idleSeconds : 0 }));

  let chromium = [];
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'host-startup-'));
  try {
    if (!args['engine-only']) {
      const pagePath = path.join(work, 'example.html');
      fs.writeFileSync(pagePath, examplePage());
      const profile = path.join(work, 'profile');
      await runChromium(pagePath, profile); // warm-up, and the profile is made
      for (let round = 0; round < rounds; round += 1) chromium.push(await runChromium(pagePath, profile));
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }

  const ours = median(engine.map((r) => r.startupMs));
  console.log(`start-up to the first painted frame with content, median of ${rounds} (${display ? 'X display' : 'offscreen driver'}):`);
  console.log(`  vantorel ${ours.toFixed(1).padStart(8)} ms   goal < ${kGoals.startupMs} ms: ${ours < kGoals.startupMs ? 'met' : 'missed'}   (rounds: ${engine.map((r) => r.startupMs.toFixed(1)).join(' ')})`);
  if (chromium.length) {
    const theirs = median(chromium.map((r) => r.startupMs));
    const ratio = theirs / ours;
    console.log(`  chromium ${theirs.toFixed(1).padStart(8)} ms   chromium/vantorel ${ratio.toFixed(2)}   goal >= ${kGoals.chromiumRatio}: ${ratio >= kGoals.chromiumRatio ? 'met' : 'missed'}   (rounds: ${chromium.map((r) => r.startupMs.toFixed(1)).join(' ')})`);
  }
  const idle = engine[0];
  if (idle.peakMB !== undefined) {
    console.log(`idle after start: peak resident ${idle.peakMB.toFixed(1)} MB (now ${idle.residentMB.toFixed(1)} MB)   goal < ${kGoals.peakRssMB} MB: ${idle.peakMB < kGoals.peakRssMB ? 'met' : 'missed'}`);
    console.log(`idle wake-ups: ${idle.wakeupsPerSecond.toFixed(2)} per second over ${idleSeconds} s   goal ${kGoals.wakeupsPerSecond}: ${idle.wakeupsPerSecond <= kGoals.wakeupsPerSecond ? 'met' : 'missed'}`
      + (idle.wakingThreads.length ? `   (threads: ${idle.wakingThreads.map((t) => `${t.name} ${t.count}`).join(', ')})` : ''));
  }
}

main().catch((error) => {
  console.error(`bench: ${error.message}`);
  process.exit(1);
});
