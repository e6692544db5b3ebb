// "FetchLoopback": uses fetch, XMLHttpRequest and AbortController against the loopback server
// whose http and https bases come in the initial properties, and prints what it got as
// "key=JSON" lines. A timer keeps the run alive until everything has reported.
import { AbortController, AppRegistry, FormData, Networking, XMLHttpRequest, fetch } from 'zephra-kit';

function report(key, value) {
  console.log(`${key}=${JSON.stringify(value === undefined ? null : value)}`);
}

function xhrText(url) {
  return new Promise((resolve) => {
    const xhr = new XMLHttpRequest();
    const states = [];
    let progressText = '';
    xhr.onreadystatechange = () => states.push(xhr.readyState);
    xhr.onprogress = () => {
      progressText = xhr.responseText;
    };
    xhr.onloadend = () => resolve({ status: xhr.status, text: xhr.responseText, progressText, states, type: xhr.getResponseHeader('content-type') });
    xhr.open('GET', url);
    xhr.send();
  });
}

AppRegistry.registerComponent('FetchLoopback', () => ({ http, https }) => {
  const timer = setInterval(() => {}, 10);
  (async () => {
    const small = await fetch(`${https}/small`);
    report('small', { status: small.status, ok: small.ok, text: await small.text(), type: small.headers.get('Content-Type') });

    const form = new FormData();
    form.append('name', 'zephra');
    const posted = await fetch(`${http}/echo`, { method: 'post', body: form, headers: { 'X-Test': 'yes' } });
    const seen = await posted.json();
    report('posted', {
      method: seen.method,
      header: seen.headers['x-test'],
      multipart: seen.headers['content-type'].startsWith('multipart/form-data; boundary='),
    });

    const bytes = new Uint8Array(await (await fetch(`${http}/bytes?n=5`)).arrayBuffer());
    report('bytes', Array.from(bytes));

    report('split', await xhrText(`${http}/split-utf8`));

    const controller = new AbortController();
    const aborted = fetch(`${http}/slow`, { signal: controller.signal }).then(
      () => 'resolved',
      (error) => error.name,
    );
    setTimeout(() => controller.abort(), 50);
    report('aborted', await aborted);

    report('refused', await fetch('gopher://127.0.0.1/').then(() => 'resolved', (error) => error.message));

    await fetch(`${http}/set-cookie`, { credentials: 'include' });
    report('cookies', { cleared: await Networking.clearCookies(), again: await Networking.clearCookies() });
  })()
    .catch((error) => report('failed', { message: error.message, stack: String(error.stack) }))
    .finally(() => clearInterval(timer));
});
