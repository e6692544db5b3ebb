// A loopback HTTP and HTTPS server for the networking tests and benchmarks. It makes its own
// certificate authority and server certificate with openssl in the folder given as the first
// argument (ca.pem there is what clients must trust), listens on 127.0.0.1 on free ports, and
// prints one line: {"http": port, "https": port}. It ends when its standard input closes.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import http2 from 'node:http2';
import { join } from 'node:path';

const folder = process.argv[2];
const openssl = (...args) => execFileSync('openssl', args, { stdio: 'ignore' });
openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=Loopback Test CA',
  '-keyout', join(folder, 'ca-key.pem'), '-out', join(folder, 'ca.pem'),
  '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
openssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=localhost',
  '-keyout', join(folder, 'server-key.pem'), '-out', join(folder, 'server.csr'));
writeFileSync(join(folder, 'server.ext'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n');
openssl('x509', '-req', '-in', join(folder, 'server.csr'), '-CA', join(folder, 'ca.pem'), '-CAkey', join(folder, 'ca-key.pem'),
  '-CAcreateserial', '-days', '2', '-out', join(folder, 'server.pem'), '-extfile', join(folder, 'server.ext'));

const ports = {};
const smallBody = Buffer.from('ok');

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

async function handle(request, response) {
  const url = new URL(request.url, 'http://127.0.0.1');
  const path = url.pathname;
  if (path === '/small') {
    response.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': smallBody.length });
    response.end(smallBody);
  } else if (path === '/echo') {
    const body = await readBody(request);
    const text = JSON.stringify({
      method: request.method,
      headers: request.headers,
      body: body.toString('base64'),
      bodyLength: body.length,
      httpVersion: request.httpVersion,
    });
    response.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
    response.end(text);
  } else if (path === '/split-utf8') {
    // "café ok" with the two bytes of "é" in two chunks.
    response.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.write(Buffer.from([0x63, 0x61, 0x66, 0xc3]));
    setTimeout(() => response.end(Buffer.from([0xa9, 0x20, 0x6f, 0x6b])), 100);
  } else if (path === '/multipart') {
    // Two parts of a multipart/mixed stream, the second one after a pause.
    response.writeHead(200, { 'Content-Type': 'multipart/mixed; boundary="3beqjf3apnqeu3h5jqorms4i"' });
    response.write('\r\n--3beqjf3apnqeu3h5jqorms4i\r\nContent-Type: application/json\r\n\r\n{"progress":1}');
    setTimeout(() => response.end('\r\n--3beqjf3apnqeu3h5jqorms4i\r\nX-Part: last\r\n\r\nbundle text\r\n--3beqjf3apnqeu3h5jqorms4i--\r\n'), 50);
  } else if (path === '/truncated-utf8') {
    // Ends inside a three-byte character.
    response.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.end(Buffer.from([0x61, 0x62, 0xe2, 0x82]));
  } else if (path === '/slow') {
    const timer = setTimeout(() => response.end('late'), 30000);
    request.on('close', () => clearTimeout(timer));
  } else if (path === '/stream') {
    // A chunk every 20 ms for ten seconds, or until the client goes.
    response.writeHead(200, { 'Content-Type': 'text/plain' });
    let count = 0;
    const timer = setInterval(() => {
      response.write(`chunk ${count++}\n`);
      if (count === 500) {
        clearInterval(timer);
        response.end();
      }
    }, 20);
    request.on('close', () => clearInterval(timer));
  } else if (path === '/set-cookie') {
    response.writeHead(200, { 'Set-Cookie': ['a=1; Path=/', 'b=2; Path=/; HttpOnly'], 'Content-Type': 'text/plain' });
    response.end('set');
  } else if (path === '/redirect') {
    // Redirects to ?to=, setting a cookie on the way.
    response.writeHead(Number(url.searchParams.get('status') ?? 302), {
      Location: url.searchParams.get('to'),
      'Set-Cookie': 'hop=1; Path=/',
    });
    response.end('redirecting');
  } else if (path === '/bytes') {
    // ?n= bytes of "x", in 64 KiB writes that respect back-pressure.
    const total = Number(url.searchParams.get('n') ?? 0);
    response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': total });
    const block = Buffer.alloc(64 * 1024, 0x78);
    let sent = 0;
    const pump = () => {
      while (sent < total) {
        const piece = total - sent >= block.length ? block : block.subarray(0, total - sent);
        sent += piece.length;
        if (!response.write(piece)) return response.once('drain', pump);
      }
      response.end();
    };
    pump();
  } else {
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end('not found');
  }
}

const plain = http.createServer((request, response) => handle(request, response).catch(() => response.destroy()));
plain.keepAliveTimeout = 30000;
const secure = http2.createSecureServer(
  { key: readFileSync(join(folder, 'server-key.pem')), cert: readFileSync(join(folder, 'server.pem')), allowHTTP1: true },
  (request, response) => handle(request, response).catch(() => response.destroy()),
);

await Promise.all([
  new Promise((resolve) => plain.listen(0, '127.0.0.1', resolve)),
  new Promise((resolve) => secure.listen(0, '127.0.0.1', resolve)),
]);
ports.http = plain.address().port;
ports.https = secure.address().port;
process.stdout.write(JSON.stringify(ports) + '\n');
process.stdin.on('end', () => process.exit(0));
process.stdin.on('close', () => process.exit(0));
process.stdin.resume();
