// A static server for the web build, on 127.0.0.1 only.
//   node web/serve.mjs [folder] [--port N] [--for SECONDS]
// serves the folder (default build-web/site) and prints its address; port 0
// (the default) takes a free one, and so does a port already in use. --for
// stops it by itself after that long.
// The tests import serve() and close it when they end.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  // application/wasm lets the browser compile while it downloads.
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
};

export function serve(folder, { port = 0 } = {}) {
  const root = resolve(folder);
  const server = createServer((req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    let st;
    try {
      st = statSync(file);
    } catch {
      st = null;
    }
    if (!st || !st.isFile()) {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
      return;
    }
    res.writeHead(200, {
      'content-type': kTypes[extname(file)] || 'application/octet-stream',
      'content-length': st.size,
      'cache-control': 'no-cache',
    });
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    createReadStream(file).pipe(res);
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      const url = `http://127.0.0.1:${server.address().port}/`;
      ok({
        url,
        server,
        close: () =>
          new Promise((done) => {
            server.closeAllConnections?.();
            server.close(() => done());
          }),
      });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let folder = 'build-web/site';
  let port = 0;
  let seconds = 0;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '--for') seconds = Number(args[++i]);
    else folder = args[i];
  }
  try {
    statSync(join(folder, 'index.html'));
  } catch {
    console.error(`serve: no index.html in ${folder}: run make web first`);
    process.exit(2);
  }
  let s;
  try {
    s = await serve(folder, { port });
  } catch (e) {
    if (e.code !== 'EADDRINUSE') throw e;
    console.error(`serve: port ${port} is in use; taking a free one`);
    s = await serve(folder, { port: 0 });
  }
  console.log(`Cargo Run: open ${s.url} (Ctrl-C stops the server)`);
  const stop = () => s.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  if (seconds > 0) setTimeout(stop, seconds * 1000).unref?.();
}
