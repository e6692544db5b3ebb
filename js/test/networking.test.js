import assert from 'node:assert/strict';
import { test } from 'node:test';

import { AbortController } from '../src/AbortController.js';
import { base64ToBytes, bytesToBase64, utf8Decode, utf8Encode } from '../src/Base64.js';
import { EventEmitter } from '../src/EventEmitter.js';
import { Headers, Request, Response } from '../src/fetch.js';
import { FormData } from '../src/FormData.js';
import { createNetworking } from '../src/Networking.js';
import { XMLHttpRequest } from '../src/XMLHttpRequest.js';

// A stand-in for the native module: records each query and lets the test answer with an id and
// send events, as the engine does through the device event emitter.
function fakeNative() {
  const emitter = new EventEmitter();
  const sent = [];
  const aborted = [];
  let nextID = 0;
  const module = {
    sendRequest(query, callback) {
      const id = nextID++;
      sent.push({ id, query, callback });
    },
    abortRequest: (id) => aborted.push(id),
    clearCookies: (callback) => callback(false),
  };
  const networking = createNetworking(() => module, emitter);
  return { emitter, sent, aborted, networking, emit: (name, body) => emitter.emit(name, body) };
}

test('events that arrive before the id are held for the request', () => {
  const native = fakeNative();
  const xhr = new XMLHttpRequest(native.networking);
  const seen = [];
  xhr.onreadystatechange = () => seen.push(xhr.readyState);
  xhr.onload = () => seen.push('load');
  xhr.open('get', 'http://h.test/');
  xhr.send();
  const [{ id, query, callback }] = native.sent;
  assert.equal(query.method, 'GET');
  native.emit('didReceiveNetworkResponse', [id, 201, { 'Content-Type': 'text/plain' }, 'http://h.test/']);
  native.emit('didReceiveNetworkData', [id, 'hello']);
  native.emit('didCompleteNetworkResponse', [id, null, false]);
  assert.deepEqual(seen, [1]);
  callback(id);
  assert.deepEqual(seen, [1, 2, 3, 4, 'load']);
  assert.equal(xhr.status, 201);
  assert.equal(xhr.responseText, 'hello');
  assert.equal(xhr.getResponseHeader('content-type'), 'text/plain');
  assert.equal(xhr.getAllResponseHeaders(), 'content-type: text/plain\r\n');
});

test('a batch of events reaches each request, and single-event listeners, in order', () => {
  const native = fakeNative();
  // A second client on the same emitter must not make the batch heard twice.
  createNetworking(() => ({ sendRequest() {} }), native.emitter).sendRequest({}, () => {});
  const singles = [];
  native.emitter.addListener('didCompleteNetworkResponse', (body) => singles.push(body[0]));
  const requests = [0, 1].map(() => {
    const xhr = new XMLHttpRequest(native.networking);
    const seen = [];
    xhr.onreadystatechange = () => seen.push(xhr.readyState);
    xhr.onload = () => seen.push(xhr.responseText);
    xhr.open('GET', 'http://h.test/');
    xhr.send();
    return { xhr, seen };
  });
  const [a, b] = native.sent.map(({ id, callback }) => (callback(id), id));
  native.emit('didReceiveNetworkEvents', [
    ['didReceiveNetworkResponse', [a, 200, {}, null]],
    ['didReceiveNetworkResponse', [b, 404, {}, null]],
    ['didReceiveNetworkData', [b, 'missing']],
    ['didReceiveNetworkData', [a, 'found']],
    ['didCompleteNetworkResponse', [b, null, false]],
    ['didCompleteNetworkResponse', [a, null, false]],
  ]);
  assert.deepEqual(requests[0].seen, [1, 2, 3, 4, 'found']);
  assert.deepEqual(requests[1].seen, [1, 2, 3, 4, 'missing']);
  assert.equal(requests[1].xhr.status, 404);
  assert.deepEqual(singles, [b, a]);
});

test('completion kinds', () => {
  const cases = [
    { error: null, timedOut: false, event: 'load', status: 200 },
    { error: 'The request timed out.', timedOut: true, event: 'timeout', status: 0 },
    { error: 'Could not connect', timedOut: false, event: 'error', status: 0 },
  ];
  for (const c of cases) {
    const native = fakeNative();
    const xhr = new XMLHttpRequest(native.networking);
    const events = [];
    for (const type of ['load', 'timeout', 'error', 'loadend']) xhr.addEventListener(type, () => events.push(type));
    xhr.open('GET', 'http://h.test/');
    xhr.send();
    const [{ id, callback }] = native.sent;
    callback(id);
    native.emit('didReceiveNetworkResponse', [id, 200, {}, null]);
    native.emit('didCompleteNetworkResponse', [id, c.error, c.timedOut]);
    assert.deepEqual(events, [c.event, 'loadend'], c.event);
    assert.equal(xhr.status, c.status, c.event);
  }
});

test('abort before the id is known stops the request once the id arrives, and nothing follows', () => {
  const native = fakeNative();
  const xhr = new XMLHttpRequest(native.networking);
  const events = [];
  for (const type of ['abort', 'load', 'loadend']) xhr.addEventListener(type, () => events.push(type));
  xhr.open('GET', 'http://h.test/');
  xhr.send();
  xhr.abort();
  const [{ id, callback }] = native.sent;
  callback(id);
  native.emit('didCompleteNetworkResponse', [id, null, false]);
  assert.deepEqual(native.aborted, [id]);
  assert.deepEqual(events, ['abort', 'loadend']);
  assert.equal(xhr.readyState, XMLHttpRequest.UNSENT);
});

test('request bodies become native body descriptions', () => {
  const form = new FormData();
  form.append('name', 'value');
  form.append('file', { uri: 'file:///tmp/a.png', type: 'image/png', name: 'a.png' });
  const cases = [
    { body: 'text', data: { string: 'text' }, contentType: 'text/plain;charset=UTF-8' },
    { body: new Uint8Array([0, 1, 2]), data: { base64: 'AAEC' }, contentType: undefined },
    {
      body: form,
      data: {
        formData: [
          { string: 'value', headers: { 'content-disposition': 'form-data; name="name"' } },
          { uri: 'file:///tmp/a.png', headers: { 'content-disposition': 'form-data; name="file"; filename="a.png"', 'content-type': 'image/png' } },
        ],
      },
      contentType: undefined,
    },
  ];
  for (const c of cases) {
    const native = fakeNative();
    const xhr = new XMLHttpRequest(native.networking);
    xhr.open('POST', 'http://h.test/');
    xhr.send(c.body);
    assert.deepEqual(native.sent[0].query.data, c.data);
    assert.equal(native.sent[0].query.headers['Content-Type'], c.contentType);
  }
});

test('Headers are case-insensitive, joined and validated', () => {
  const headers = new Headers({ 'X-One': '1' });
  headers.append('x-one', '2');
  headers.set('Content-Type', ' text/plain ');
  assert.equal(headers.get('X-ONE'), '1, 2');
  assert.equal(headers.get('content-type'), 'text/plain');
  assert.deepEqual([...headers.keys()], ['content-type', 'x-one']);
  assert.throws(() => headers.set('Bad Name', 'x'), TypeError);
  assert.throws(() => headers.set('X-Split', 'a\r\nInjected: 1'), TypeError);
});

test('Response bodies are read once, as text, JSON or bytes', async () => {
  const response = new Response(utf8Encode('{"caf\u00e9":1}'), { status: 201 });
  assert.equal(response.ok, true);
  assert.deepEqual(await response.clone().json(), { 'caf\u00e9': 1 });
  assert.equal(new Uint8Array(await response.clone().arrayBuffer()).length, 11);
  assert.equal(await response.text(), '{"caf\u00e9":1}');
  await assert.rejects(response.text(), TypeError);
  assert.throws(() => new Request('http://h.test/', { method: 'GET', body: 'x' }), TypeError);
  assert.equal(new Request('http://h.test/', { method: 'post' }).method, 'POST');
});

test('AbortController aborts once with an AbortError', () => {
  const controller = new AbortController();
  let calls = 0;
  controller.signal.addEventListener('abort', () => calls++);
  controller.abort();
  controller.abort();
  assert.equal(calls, 1);
  assert.equal(controller.signal.reason.name, 'AbortError');
  assert.throws(() => controller.signal.throwIfAborted(), { name: 'AbortError' });
});

test('base64 and UTF-8 round trips, with bad bytes as U+FFFD', () => {
  for (let length = 0; length < 6; length++) {
    const bytes = Uint8Array.from({ length }, (_, i) => 250 + i);
    assert.deepEqual(base64ToBytes(bytesToBase64(bytes)), bytes);
  }
  const text = 'a\u00e9\u20ac\u{1F600}';
  assert.equal(utf8Decode(utf8Encode(text)), text);
  assert.equal(utf8Decode(new Uint8Array([0x61, 0xff, 0xe2, 0x82])), 'a\ufffd\ufffd\ufffd');
});
