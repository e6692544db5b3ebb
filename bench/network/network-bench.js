// The engine's side of the network benchmark: "SmallRequests" issues {count} GET requests for
// {url} at once with fetch and waits for all of them; "Download" reads {url} with an
// XMLHttpRequest in incremental text, keeping only the running length. Each prints
// "elapsed_ms=<n>" and what it received, for the comparison script.
import { AppRegistry, XMLHttpRequest, fetch } from 'zephra-kit';

function keepAliveWhile(promise) {
  const timer = setInterval(() => {}, 1000);
  promise
    .catch((error) => console.log(`failed=${JSON.stringify(error.message)}`))
    .finally(() => clearInterval(timer));
}

AppRegistry.registerComponent('SmallRequests', () => ({ url, count }) => {
  keepAliveWhile(
    (async () => {
      // One request first, so that loading libcurl and opening the connection pool are not counted.
      const warmStart = Date.now();
      await (await fetch(url)).text();
      console.log(`first_request_ms=${Date.now() - warmStart}`);
      const start = Date.now();
      const texts = await Promise.all(Array.from({ length: count }, () => fetch(url).then((response) => response.text())));
      const elapsed = Date.now() - start;
      const bytes = texts.reduce((sum, text) => sum + text.length, 0);
      console.log(`elapsed_ms=${elapsed} responses=${texts.length} bytes=${bytes}`);
    })(),
  );
});

AppRegistry.registerComponent('Download', () => ({ url }) => {
  keepAliveWhile(
    new Promise((resolve, reject) => {
      const start = Date.now();
      const xhr = new XMLHttpRequest();
      let received = 0;
      let seen = 0;
      xhr.onprogress = () => {
        // Only the new text is looked at; the kit keeps the whole text as the web's XHR does,
        // so the benchmark drops it once counted.
        received += xhr._responseText.length - seen;
        xhr._responseText = '';
        seen = 0;
      };
      xhr.onload = () => {
        console.log(`elapsed_ms=${Date.now() - start} status=${xhr.status} bytes=${received}`);
        resolve();
      };
      xhr.onerror = () => reject(new Error('download failed'));
      xhr.open('GET', url);
      xhr.send();
    }),
  );
});
