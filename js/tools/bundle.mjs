// Bundles the script-side kit, or an application with the kit in front of it, into one plain
// script for the engine.
//
//   node js/tools/bundle.mjs --out OUT.js              the kit alone
//   node js/tools/bundle.mjs --app APP.js --out OUT.js an application after the kit
//
// An application may import the kit's objects from "zephra-kit".

import * as esbuild from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kitEntry = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../src/index.js');

function parseArguments(argv) {
  const options = { app: null, out: null };
  for (let i = 0; i < argv.length; i += 1) {
    if ((argv[i] === '--app' || argv[i] === '--out') && i + 1 < argv.length) {
      options[argv[i].slice(2)] = argv[i + 1];
      i += 1;
    } else {
      throw new Error(`unexpected argument ${argv[i]}`);
    }
  }
  if (!options.out) throw new Error('--out is required');
  return options;
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const imports = [kitEntry, options.app && path.resolve(options.app)].filter(Boolean);
  await esbuild.build({
    stdin: {
      contents: imports.map((file) => `import ${JSON.stringify(file)};`).join('\n'),
      resolveDir: process.cwd(),
      sourcefile: options.app ? path.basename(options.app) : 'zephra-kit.js',
    },
    bundle: true,
    format: 'iife',
    target: 'es2020',
    alias: { 'zephra-kit': kitEntry },
    outfile: options.out,
    logLevel: 'warning',
  });
}

main().catch((error) => {
  console.error(`bundle: ${error.message}`);
  process.exit(1);
});
