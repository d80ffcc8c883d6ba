// Figures of the web build in headless Chromium on this machine (no targets
// checked here: it reports). `make web-bench` runs it.
//   - the download: each file of build-web/site, plain and gzipped;
//   - load: page start to the first frame of the map, over a few loads;
//   - a frame's own work (the frame call, not the wait for the next animation
//     frame) while the careful bot drives level 3.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import * as web from './tests/browser.mjs';

const kLoads = 5;
let total = 0;
for (const f of readdirSync(web.siteDir).filter((n) => n.startsWith('index.')).sort()) {
  const data = readFileSync(join(web.siteDir, f));
  const gz = gzipSync(data, { level: 9 }).length;
  total += gz;
  console.log(`${f.padEnd(12)} ${String(data.length).padStart(9)} bytes ${String(gz).padStart(9)} gzipped`);
}
console.log(`download     ${String(total).padStart(29)} gzipped in all`);

const srv = await web.startServer();
const chrome = await web.launch();
try {
  const loads = [];
  for (let i = 0; i < kLoads; ++i) {
    const page = await web.openGame(chrome.browser, srv.url, ['--lang', 'en']);
    await web.waitForSummary(page, (s) => s.map, 10000, 'the map');
    loads.push(await web.evalPage(page, 'window.cargorunTimes.firstFrame'));
    await page.close();
  }
  loads.sort((a, b) => a - b);
  console.log(`first map frame after page start: median ${Math.round(loads[kLoads >> 1])} ms, ` +
              `range ${Math.round(loads[0])}-${Math.round(loads[kLoads - 1])} ms (${kLoads} loads)`);

  const page = await web.startLevel(chrome.browser, srv.url, 3,
                                    { words: ['--autopilot', 'careful'] });
  await web.evalPage(page, 'Module._cargorun_frame_stats_reset()');
  const end = await web.waitForSummary(page, (s) => s.panel, 120000, 'the bot to finish level 3');
  const f = JSON.parse(await web.evalPage(page, 'Module.UTF8ToString(Module._cargorun_frame_stats())'));
  console.log(`level 3 by the careful bot: "${end.title}" ${end.counter}, ${f.frames} frames; ` +
              `a frame's own work: mean ${f.meanMs.toFixed(2)} ms, median ${f.p50Ms.toFixed(2)} ms, ` +
              `95th percentile ${f.p95Ms.toFixed(2)} ms, worst ${f.maxMs.toFixed(2)} ms`);
} finally {
  await chrome.close();
  await srv.close();
}
