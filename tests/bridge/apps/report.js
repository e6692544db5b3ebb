// One result per log line, "<key>=<JSON>", for the end-to-end tests to read back.
export function report(key, value) {
  console.log(`${key}=${JSON.stringify(value === undefined ? null : value)}`);
}

// The message of what calling fn throws, or "no error" with its result.
export function messageOf(fn) {
  try {
    return { result: fn() ?? null };
  } catch (error) {
    return { error: error.message };
  }
}
