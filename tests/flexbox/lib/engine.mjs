// Runs zephra-layout on case documents, several processes at a time.

import { spawn } from 'node:child_process';
import os from 'node:os';

// Runs one document; resolves to {frame} (the engine's output in the oracle's nested-array form)
// or {error} when the program failed, crashed, timed out or printed something unreadable.
export function runEngine(program, doc, { timeoutMs = 20000 } = {}) {
  return new Promise((resolve) => {
    const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    child.on('error', (e) => { clearTimeout(timer); resolve({ error: `cannot run ${program}: ${e.message}` }); });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      if (signal) return resolve({ error: `killed by ${signal}${signal === 'SIGKILL' ? ' (timeout?)' : ''}; stderr: ${err.trim()}` });
      if (code !== 0) return resolve({ error: `exit ${code}; stderr: ${err.trim()}` });
      try {
        resolve({ frame: toFrame(JSON.parse(out)) });
      } catch (e) {
        resolve({ error: `unreadable output (${e.message}): ${out.slice(0, 200)}` });
      }
    });
    child.stdin.on('error', () => {});
    child.stdin.end(JSON.stringify(doc));
  });
}

function toFrame(node) {
  const num = (k) => {
    if (typeof node[k] !== 'number') throw new Error(`missing "${k}"`);
    return node[k];
  };
  return [num('left'), num('top'), num('width'), num('height'), (node.children ?? []).map(toFrame)];
}

// Maps `fn` over `items` with at most `jobs` calls in flight.
export async function mapPool(items, jobs, fn) {
  const results = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      results[i] = await fn(items[i], i);
    }
  };
  await Promise.all(Array.from({ length: Math.min(jobs, items.length) }, worker));
  return results;
}

export function defaultJobs() {
  return Math.max(2, os.cpus().length * 2);
}
