import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createAsyncStorage } from '../src/AsyncStorage.js';

// A stand-in for the native module: records each call and answers through the callback with what
// the test queued for that method.
function fakeModule(answers) {
  const calls = [];
  const module = {};
  for (const method of ['multiGet', 'multiSet', 'multiRemove', 'multiMerge', 'clear', 'getAllKeys']) {
    module[method] = (...args) => {
      const callback = args.pop();
      calls.push([method, ...args]);
      callback(...(answers[method] ?? [null]));
    };
  }
  return { calls, module };
}

test('each function calls its native method and resolves with the result', async () => {
  const { calls, module } = fakeModule({
    multiGet: [null, [['a', '1']]],
    getAllKeys: [null, ['a', 'b']],
  });
  const storage = createAsyncStorage(() => module);
  const cases = [
    { run: () => storage.getItem('a'), call: ['multiGet', ['a']], result: '1' },
    { run: () => storage.setItem('a', '1'), call: ['multiSet', [['a', '1']]], result: undefined },
    { run: () => storage.removeItem('a'), call: ['multiRemove', ['a']], result: undefined },
    { run: () => storage.mergeItem('a', '{}'), call: ['multiMerge', [['a', '{}']]], result: undefined },
    { run: () => storage.clear(), call: ['clear'], result: undefined },
    { run: () => storage.getAllKeys(), call: ['getAllKeys'], result: ['a', 'b'] },
    { run: () => storage.multiGet(['a']), call: ['multiGet', ['a']], result: [['a', '1']] },
    { run: () => storage.multiSet([['a', '1'], ['b', '2']]), call: ['multiSet', [['a', '1'], ['b', '2']]], result: undefined },
    { run: () => storage.multiRemove(['a', 'b']), call: ['multiRemove', ['a', 'b']], result: undefined },
    { run: () => storage.multiMerge([['a', '{}']]), call: ['multiMerge', [['a', '{}']]], result: undefined },
  ];
  for (const { run, call, result } of cases) {
    calls.length = 0;
    assert.deepEqual(await run(), result, call[0]);
    assert.deepEqual(calls, [call]);
  }
});

test('native errors reject as Error objects and reach the callback', async () => {
  const keyError = { message: 'Invalid key - must be at least one character.  Key: ', key: '' };
  const other = { message: 'Failed to write manifest file.' };
  const { module } = fakeModule({
    multiSet: [[keyError, other]],
    multiGet: [[{ message: 'Failed to read storage file.', key: 'k' }], [['k', null]]],
    clear: [{ message: 'Failed to delete storage directory.' }],
  });
  const storage = createAsyncStorage(() => module);

  await assert.rejects(storage.multiSet([['', 'v']]), (error) => {
    assert.ok(error instanceof Error);
    assert.equal(error.message, keyError.message);
    assert.equal(error.key, '');
    assert.deepEqual(error.errors.map((e) => e.message), [keyError.message, other.message]);
    return true;
  });
  await assert.rejects(storage.getItem('k'), { message: 'Failed to read storage file.', key: 'k' });
  await assert.rejects(storage.clear(), { message: 'Failed to delete storage directory.' });

  const seen = [];
  await assert.rejects(storage.setItem('', 'v', (error, value) => seen.push([error?.message, value])));
  await storage.getAllKeys((error, value) => seen.push([error, value]));
  assert.deepEqual(seen, [[keyError.message, undefined], [null, undefined]]);
});

test('a missing native module rejects', async () => {
  const storage = createAsyncStorage(() => undefined);
  await assert.rejects(storage.getItem('a'), /AsyncLocalStorage is not available/);
});

test('reads of one turn share one multiGet, and other calls keep their place after them', async () => {
  const stored = new Map([['a', '1'], ['b', '2']]);
  const calls = [];
  const module = {
    multiGet(keys, callback) {
      calls.push(['multiGet', keys]);
      const errors = keys.filter((key) => key === '').map((key) => ({ message: 'Invalid key', key }));
      callback(errors.length ? errors : null, keys.map((key) => [key, stored.get(key) ?? null]));
    },
    multiSet(pairs, callback) {
      calls.push(['multiSet', pairs]);
      for (const [key, value] of pairs) stored.set(key, value);
      callback(null);
    },
  };
  const storage = createAsyncStorage(() => module);

  const reads = [storage.getItem('a'), storage.multiGet(['b', 'a', 'none']), storage.getItem('b')];
  const bad = storage.getItem('');
  const write = storage.setItem('a', 'changed');
  const afterWrite = storage.getItem('a');

  assert.deepEqual(await Promise.all(reads), ['1', [['b', '2'], ['a', '1'], ['none', null]], '2']);
  await assert.rejects(bad, { message: 'Invalid key', key: '' });
  await write;
  assert.equal(await afterWrite, 'changed');
  assert.deepEqual(calls, [
    ['multiGet', ['a', 'b', 'none', '']],
    ['multiSet', [['a', 'changed']]],
    ['multiGet', ['a']],
  ]);
});
