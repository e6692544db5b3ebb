// Stack frames { methodName, file, lineNumber, column } from an error's stack text. Understands
// SpiderMonkey's "name@file:line:column" lines and V8's "at name (file:line:column)" lines; other
// lines are skipped.

const SPIDERMONKEY_FRAME = /^(.*?)@(.*):(\d+):(\d+)$/;
const V8_FRAME = /^\s*at (?:(.+?) \()?(.*):(\d+):(\d+)\)?$/;

export function parseErrorStack(stack) {
  if (typeof stack !== 'string') return [];
  const frames = [];
  for (const line of stack.split('\n')) {
    const match = SPIDERMONKEY_FRAME.exec(line) ?? V8_FRAME.exec(line);
    if (!match) continue;
    frames.push({
      methodName: match[1] || '<unknown>',
      file: match[2],
      lineNumber: Number(match[3]),
      column: Number(match[4]),
    });
  }
  return frames;
}
