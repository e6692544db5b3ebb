// A console whose records go to the engine's log through "nativeLoggingHook" (message, level),
// with the levels trace 0, info 1, warning 2 and error 3. Without the hook (outside the engine)
// records go to the console that was there before, if any.

export const LOG_LEVELS = { trace: 0, info: 1, warn: 2, error: 3 };

const MAX_DEPTH = 4;

function describe(value, depth, seen) {
  switch (typeof value) {
    case 'string':
      return depth === 0 ? value : JSON.stringify(value);
    case 'function':
      return `[Function ${value.name || 'anonymous'}]`;
    case 'symbol':
    case 'bigint':
    case 'number':
    case 'boolean':
    case 'undefined':
      return String(value);
  }
  if (value === null) return 'null';
  if (value instanceof Error) return value.stack ? `${value.name}: ${value.message}\n${value.stack}` : String(value);
  if (seen.has(value)) return '[Circular]';
  if (depth >= MAX_DEPTH) return Array.isArray(value) ? '[Array]' : '[Object]';
  seen.add(value);
  let text;
  if (Array.isArray(value)) {
    text = `[${value.map((item) => describe(item, depth + 1, seen)).join(', ')}]`;
  } else {
    const entries = Object.keys(value).map((key) => `${JSON.stringify(key)}: ${describe(value[key], depth + 1, seen)}`);
    text = `{${entries.join(', ')}}`;
  }
  seen.delete(value);
  return text;
}

// The text of one record: the arguments described and joined by spaces; a string argument stays
// as it is.
export function formatLogArguments(args) {
  return args.map((argument) => describe(argument, 0, new Set())).join(' ');
}

export function createConsole(fallback) {
  const write = (level, fallbackMethod, args) => {
    const hook = globalThis.nativeLoggingHook;
    if (typeof hook === 'function') hook(formatLogArguments(args), level);
    else if (fallback && typeof fallback[fallbackMethod] === 'function') fallback[fallbackMethod](...args);
  };
  return {
    log: (...args) => write(LOG_LEVELS.info, 'log', args),
    info: (...args) => write(LOG_LEVELS.info, 'info', args),
    debug: (...args) => write(LOG_LEVELS.trace, 'debug', args),
    trace: (...args) => write(LOG_LEVELS.trace, 'trace', args),
    warn: (...args) => write(LOG_LEVELS.warn, 'warn', args),
    error: (...args) => write(LOG_LEVELS.error, 'error', args),
    assert: (condition, ...args) => {
      if (!condition) write(LOG_LEVELS.error, 'error', ['Assertion failed:', ...args]);
    },
  };
}
