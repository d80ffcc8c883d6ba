// What the browser tests share: Debian's chromium, headless, drawing WebGL 2
// through SwiftShader, against the web build served on 127.0.0.1; and the
// game's own state read through the probes the web build exports.
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { before, after } from 'node:test';
import puppeteer from 'puppeteer-core';
import { serve } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const siteDir = resolve(process.env.CARGORUN_WEB_SITE || join(here, '../../build-web/site'));
export const dataDir = '/home/web_user/.local/share/cargorun';

// The browser on PATH (or $CHROMIUM): a user's may live elsewhere than Debian's.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {}
  }
  throw new Error('no chromium on PATH (scripts/install-deps --web installs it)');
}

export async function startServer() {
  if (!existsSync(join(siteDir, 'index.html')))
    throw new Error(`no web build in ${siteDir}: run make web-test`);
  return serve(siteDir);
}

// A fresh profile unless one is handed in (the restart test reuses its own).
export async function launch({ profile } = {}) {
  const own = !profile;
  const userDataDir = profile || mkdtempSync(join(tmpdir(), 'cargorun-chromium-'));
  const args = [
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--disable-quic',
    // A test tab must keep its animation frames while nobody looks at it.
    '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows',
  ];
  // Chromium will not start as root without it; a user's run keeps the sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir,
    args,
    protocolTimeout: 120000,
  });
  return {
    browser,
    userDataDir,
    close: async () => {
      await browser.close();
      if (own) rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// A phone's browser holds sound until the player's first gesture; headless
// Chromium lets every AudioContext run at once. This gives the test page the
// phone's rule: a context starts suspended and resumes only after a real
// (trusted) tap, click or key.
function holdSoundUntilAGesture() {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(...a) {
      super(...a);
      if (!navigator.userActivation.hasBeenActive) super.suspend();
    }
    resume() {
      return navigator.userActivation.hasBeenActive ? super.resume() : Promise.resolve();
    }
  };
}

// Opens the game with these command-line words in the address and waits for
// its first frame. Console lines are kept for the failure message.
// One server and one browser for a test file: started before its tests, closed after them.
export function serveAndLaunch() {
  const env = {};
  before(async () => {
    env.srv = await startServer();
    env.chrome = await launch();
  });
  after(async () => {
    await env.chrome?.close();
    await env.srv?.close();
  });
  return env;
}

export async function openGame(browser, url, words = [], viewport) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  page.on('pageerror', (e) => page.log.push('pageerror: ' + e.message));
  await page.evaluateOnNewDocument(holdSoundUntilAGesture);
  await page.evaluateOnNewDocument(() => {
    window.cargorunTimes = {};
    const watch = setInterval(() => {
      if (!window.Module) return;
      clearInterval(watch);
      window.Module.onFirstFrame = () => {
        window.cargorunTimes.firstFrame = performance.now();
      };
    }, 0);
  });
  await page.goto(url + (words.length ? '?' + encodeURIComponent(words.join(' ')) : ''));
  await waitFor(page, 'window.cargorunTimes.firstFrame !== undefined || window.cargorunFailed',
                20000, 'the first frame');
  const failed = await evalPage(page, 'window.cargorunFailed');
  if (failed) throw new Error('the page failed: ' + failed + '\n' + page.log.join('\n'));
  return page;
}

// Evaluates an expression in the page as no gesture of the player's:
// puppeteer's own evaluate counts as one, and would let sound play.
export async function evalPage(page, expression) {
  const cdp = page.cdp || (page.cdp = await page.createCDPSession());
  const r = await cdp.send('Runtime.evaluate', {
    expression,
    returnByValue: true,
    awaitPromise: true,
    userGesture: false,
  });
  if (r.exceptionDetails)
    throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
  return r.result.value;
}

// Polls the expression until it is truthy; the timeout names what was awaited.
export async function waitFor(page, expression, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    if (await evalPage(page, expression)) return;
    if (Date.now() > end)
      throw new Error(`timed out after ${ms} ms waiting for ${what}\n` +
                      (page.log || []).slice(-30).join('\n'));
    await new Promise((r) => setTimeout(r, 50));
  }
}

export async function summary(page) {
  const s = await evalPage(page,
    'window.Module && Module._cargorun_summary ? Module.UTF8ToString(Module._cargorun_summary()) : ""');
  return s ? JSON.parse(s) : null;
}

// Waits until the summary passes `test` (a function of it, run in node).
export async function waitForSummary(page, test, ms, what) {
  const end = Date.now() + ms;
  let last = null;
  for (;;) {
    last = await summary(page);
    if (last && test(last)) return last;
    if (Date.now() > end)
      throw new Error(`timed out after ${ms} ms waiting for ${what}; last state ${JSON.stringify(last)}\n` +
                      page.log.slice(-30).join('\n'));
    await new Promise((r) => setTimeout(r, 100));
  }
}

export async function controls(page) {
  const lines = await evalPage(page, 'Module.UTF8ToString(Module._cargorun_ui())');
  return lines.split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

// The centre of a shown control in the page's CSS pixels (the UI lays out
// in the canvas's drawing-buffer pixels).
export async function centreOf(page, name) {
  const c = (await controls(page)).find((x) => x.name === name && x.shown);
  if (!c) throw new Error(`no shown control ${name}`);
  const scale = await evalPage(page, `(() => {
    const cv = document.getElementById('canvas');
    const r = cv.getBoundingClientRect();
    return { sx: cv.width / r.width, sy: cv.height / r.height, left: r.left, top: r.top };
  })()`);
  return { x: scale.left + (c.x + c.w / 2) / scale.sx, y: scale.top + (c.y + c.h / 2) / scale.sy };
}

export async function clickControl(page, name) {
  const p = await centreOf(page, name);
  await page.mouse.click(p.x, p.y);
}

// Touch points through the DevTools protocol: several fingers at once. A
// touchStart or touchMove lists every finger down; a touchEnd the ones lifted.
export async function touch(page, type, points) {
  const cdp = page.cdp || (page.cdp = await page.createCDPSession());
  await cdp.send('Input.dispatchTouchEvent', {
    type,
    touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: p.id ?? i })),
  });
}

export async function tapControl(page, name) {
  const p = await centreOf(page, name);
  await touch(page, 'touchStart', [{ ...p, id: 1 }]);
  await touch(page, 'touchEnd', []);
}

// How much of the canvas is drawn: the screenshot's distinct colours (to
// 4 bits a channel) and the share of pixels unlike its top-left pixel.
export async function canvasPixels(page) {
  const png = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    let unlike = 0;
    for (let i = 0; i < px.length; i += 4) {
      colours.add(((px[i] >> 4) << 8) | ((px[i + 1] >> 4) << 4) | (px[i + 2] >> 4));
      if (Math.abs(px[i] - px[0]) + Math.abs(px[i + 1] - px[1]) + Math.abs(px[i + 2] - px[2]) > 24)
        ++unlike;
    }
    return { colours: colours.size, unlikeShare: unlike / (px.length / 4) };
  }, png);
}

// Reads a file of the game's data folder (in the page's file system).
export async function readDataFile(page, name) {
  const path = JSON.stringify(dataDir + '/' + name);
  return evalPage(page, `(() => {
    try { return Module.FS.readFile(${path}, { encoding: 'utf8' }); } catch (e) { return null; }
  })()`);
}

// A fixture: levels 1..opened open, as a player who got that far has them.
export async function seedProgress(page, opened) {
  const path = JSON.stringify(dataDir + '/prefs.json');
  await evalPage(page, `Module.FS.writeFile(${path}, '{"openedLevels":${opened}}\\n'); Module.persistData()`);
  await waitFor(page, '!Module.persisting()', 10000, 'the seeded progress to be stored');
}

// Opens the game on a level of a profile with `opened` levels open, taps the
// tap-to-start screen and waits for the level to run.
export async function startLevel(browser, url, level, { opened = 3, words = [], viewport } = {}) {
  const first = await openGame(browser, url, ['--lang', 'en'], viewport);
  await seedProgress(first, opened);
  await first.close();
  const page = await openGame(browser, url, ['--level', String(level), '--lang', 'en', ...words],
                              viewport);
  await waitFor(page, `(() => { const l = Module.UTF8ToString(Module._cargorun_ui());
    return l.includes('"name":"TapToStart"'); })()`, 10000, 'the tap-to-start screen');
  const box = await evalPage(page, `(() => { const r = document.getElementById('canvas')
    .getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
  if (viewport?.hasTouch) {
    await touch(page, 'touchStart', [{ ...box, id: 9 }]);
    await touch(page, 'touchEnd', []);
  } else {
    await page.mouse.click(box.x, box.y);
  }
  await waitForSummary(page, (s) => s.lvl === level && s.vehicles === 1 && !s.map, 10000,
                       `level ${level} to start`);
  return page;
}
