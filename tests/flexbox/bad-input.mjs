#!/usr/bin/env node
// Runs zephra-layout on extreme and malformed documents: each must end (a hang is killed at the
// time-out and reported), with either finite frames or exit 2 and a message saying what is wrong.
// Never a crash, a hang, a null frame or a silent zero.
//
//   node tests/flexbox/bad-input.mjs --zephra-layout build/bin/zephra-layout [--timeout SECONDS]

import { spawn } from 'node:child_process';
import { parseArgs, intArg } from './lib/args.mjs';

// A generous bound on one run (--timeout); only a hang comes near it.
let kTimeoutMs = 120000;
// The deepest tree zephra-layout accepts (kMaxTreeDepth in LayoutDocument.h).
const kMaxTreeDepth = 100000;

function run(program, input) {
  return new Promise((resolve) => {
    const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    let err = '';
    let timedOut = false;
    const timer = setTimeout(() => { timedOut = true; child.kill('SIGKILL'); }, kTimeoutMs);
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => { err += d; });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, timedOut, out: Buffer.concat(out).toString(), err });
    });
    child.stdin.on('error', () => {});
    child.stdin.end(input);
  });
}

// A chain of `depth` nodes, each the only child of the one before.
function chain(depth) {
  return `{"width":100,"height":100,"root":${'{"children":['.repeat(depth - 1)}{}${']}'.repeat(depth - 1)}}`;
}

const row = (child) => JSON.stringify({ width: 100, height: 100, root: { style: { flexDirection: 'row' }, children: [child] } });

// Each case: the document, and either the child widths expected of a run that lays it out (null
// for finite without a fixed value) or the message a refusal must carry.
const kCases = [
  { name: 'huge flexShrink', input: row({ style: { flexShrink: 1e37, width: 500 } }), widths: [100] },
  { name: 'huge flexGrow', input: row({ style: { flexGrow: 1e37, width: 5 } }), widths: [100] },
  { name: 'measure near the float limit', input: row({ style: { flexShrink: 1 }, measure: { width: 3e38, height: 10 } }), widths: [null] },
  { name: 'measure beyond float', input: row({ measure: { width: 1e308, height: 10 } }), error: /"measure" width 1e\+308 is out of range/ },
  { name: 'available width beyond float', input: '{"width":1e308,"root":{}}', error: /"width" 1e\+308 is out of range/ },
  { name: 'scale beyond float', input: '{"width":100,"scale":1e308,"root":{}}', error: /"scale" 1e\+308 is out of range/ },
  { name: 'subnormal scale', input: '{"width":100,"scale":1e-45,"root":{"children":[{"style":{"width":33.3}}]}}', error: /"scale" 1e-45 is out of range/ },
  { name: 'prop beyond float', input: '{"width":100,"root":{"style":{"width":1e39}}}', error: /root: value 1e\+39 for "width" is out of range/ },
  { name: 'percentage beyond float', input: '{"width":100,"root":{"children":[{"style":{"width":"3e39%"}}]}}', error: /root\.children\[0\]: value "3e39%" for "width" is out of range/ },
  { name: 'width plus padding overflow', input: '{"width":100,"root":{"style":{"width":3e38,"paddingLeft":3e38,"paddingRight":3e38}}}', error: /root: the layout is out of range/ },
  { name: 'percentage overflows in arithmetic', input: '{"width":1000,"root":{"style":{"width":"3e38%"}}}', error: /root: the layout is out of range/ },
  { name: 'tiny aspect ratio', input: '{"width":100,"root":{"children":[{"style":{"aspectRatio":1e-38}}]}}', error: /the layout is out of range/ },
  { name: 'number of 5,000 digits', input: `{"width":${'1'.repeat(5000)},"root":{}}`, error: /a number in the input is out of range/ },
  { name: 'syntax error', input: '{"width":100,', error: /the input is not valid JSON/ },
  { name: 'tree at the depth limit', input: chain(kMaxTreeDepth), widths: [100] },
  { name: 'tree past the depth limit', input: chain(kMaxTreeDepth + 1), error: new RegExp(`the tree is deeper than ${kMaxTreeDepth} levels`) },
];

function checkFrames(node, where, problems) {
  for (const key of ['left', 'top', 'width', 'height']) {
    if (typeof node[key] !== 'number' || !Number.isFinite(node[key])) problems.push(`${where}.${key} is ${node[key]}`);
  }
  (node.children ?? []).forEach((child, i) => checkFrames(child, `${where}.children[${i}]`, problems));
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const program = args['zephra-layout'];
  if (!program) throw new Error('usage: bad-input.mjs --zephra-layout PATH [--timeout SECONDS]');
  kTimeoutMs = intArg(args, 'timeout', kTimeoutMs / 1000) * 1000;
  let failures = 0;
  for (const c of kCases) {
    const r = await run(program, c.input);
    const problems = [];
    if (r.timedOut) problems.push(`did not end within ${kTimeoutMs / 1000} s`);
    else if (r.signal) problems.push(`killed by ${r.signal}`);
    else if (c.error) {
      if (r.code !== 2) problems.push(`exit ${r.code}, expected 2`);
      if (!c.error.test(r.err)) problems.push(`message ${JSON.stringify(r.err.trim().slice(0, 200))} lacks ${c.error}`);
      if (r.out.length) problems.push(`printed frames: ${r.out.slice(0, 100)}`);
    } else if (r.code !== 0) {
      problems.push(`exit ${r.code}: ${r.err.trim().slice(0, 200)}`);
    } else {
      // A deep tree's output nests too deeply for JSON.parse; its frames are checked as text.
      if (/null|inf|nan/i.test(r.out)) problems.push(`non-finite frame in ${r.out.slice(0, 200)}`);
      if (c.input.length < 10000) {
        const tree = JSON.parse(r.out);
        checkFrames(tree, 'root', problems);
        c.widths.forEach((w, i) => {
          const actual = tree.children[i]?.width;
          if (w !== null && actual !== w) problems.push(`child ${i} width ${actual}, expected ${w}`);
        });
      }
    }
    console.log(`${problems.length ? 'FAIL' : 'ok  '} ${c.name}${problems.length ? `: ${problems.join('; ')}` : ''}`);
    failures += problems.length > 0;
  }
  console.log(`${kCases.length - failures}/${kCases.length} cases passed`);
  return failures ? 1 : 0;
}

main().then((code) => process.exit(code), (e) => {
  console.error(`bad-input.mjs: ${e.stack ?? e.message}`);
  process.exit(2);
});
