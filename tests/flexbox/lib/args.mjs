// A small command-line reader: --name value, --flag, and bare words.

export function parseArgs(argv, { flags = [], multi = [] } = {}) {
  const out = { _: [] };
  for (const m of multi) out[m] = [];
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (!a.startsWith('--')) {
      out._.push(a);
      continue;
    }
    let name = a.slice(2);
    let value;
    const eq = name.indexOf('=');
    if (eq >= 0) {
      value = name.slice(eq + 1);
      name = name.slice(0, eq);
    } else if (flags.includes(name)) {
      value = true;
    } else {
      if (i + 1 >= argv.length) throw new Error(`--${name} needs a value`);
      value = argv[++i];
    }
    if (multi.includes(name)) out[name].push(...String(value).split(','));
    else out[name] = value;
  }
  return out;
}

export function intArg(args, name, fallback) {
  if (args[name] === undefined) return fallback;
  const v = Number(args[name]);
  if (!Number.isFinite(v)) throw new Error(`--${name} wants a number, got "${args[name]}"`);
  return v;
}
