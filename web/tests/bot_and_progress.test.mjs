// The careful bot, asked for in the page's address, wins level 1 with every
// box once the player's tap lets sound play; the level it opens is still
// open after a reload and after the browser is closed and started again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as web from './browser.mjs';

let srv, profile;
before(async () => {
  srv = await web.startServer();
  profile = mkdtempSync(join(tmpdir(), 'cargorun-profile-'));
});
after(async () => {
  await srv?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function storedNow(page) {
  await web.waitFor(page, '!Module.persisting()', 10000, 'the data folder to be stored');
}

test('the careful bot wins level 1 with every box, and the opened level survives', async (t) => {
  let chrome = await web.launch({ profile });
  try {
    const page = await web.openGame(chrome.browser, srv.url,
                                    ['--autopilot', 'careful', '--level', '1', '--lang', 'en']);
    // No gesture yet: the level waits behind the game's own tap screen.
    const waiting = await web.waitForSummary(page, (s) => s.frames > 30, 10000, '30 frames');
    assert.equal(waiting.lvl, 0, 'level 1 started before sound could play');
    const gate = (await web.controls(page)).find((c) => c.name === 'TapToStart');
    assert.ok(gate && gate.shown, 'no tap-to-start screen');

    await page.mouse.click(200, 200);
    await web.waitForSummary(page, (s) => s.lvl === 1 && s.tutorial, 10000, 'level 1 to start');
    assert.equal((await web.controls(page)).some((c) => c.name === 'TapToStart'), false);

    const end = await web.waitForSummary(page, (s) => s.panel, 150000, 'the result panel');
    t.diagnostic(`level 1: "${end.title}", ${end.counter}, ${end.stars_won} stars, ` +
                 `${end.time.toFixed(1)} s of game time`);
    assert.ok(end.boxCurrForWin > 0);
    assert.equal(end.boxCurrent, end.boxCurrForWin, `boxes lost: ${end.counter}`);
    assert.ok(end.stars_won >= 1);
    assert.equal(end.openedLevels, 2);
    await storedNow(page);
    const events = await web.readDataFile(page, 'analytics.jsonl');
    assert.match(events, /"event":"[^"]*: 1"/);

    await page.reload();
    await web.waitFor(page, 'window.cargorunTimes.firstFrame !== undefined', 20000,
                      'the first frame after the reload');
    const reloaded = await web.waitForSummary(page, (s) => s.map && s.frames > 2, 10000, 'the map');
    assert.equal(reloaded.openedLevels, 2, 'the reload lost the opened level');
  } finally {
    await chrome.close();
  }

  // The same profile in a new browser process.
  chrome = await web.launch({ profile });
  try {
    const page = await web.openGame(chrome.browser, srv.url, ['--lang', 'en']);
    const restarted = await web.waitForSummary(page, (s) => s.map && s.frames > 2, 10000, 'the map');
    assert.equal(restarted.openedLevels, 2, 'the restart lost the opened level');
    const level2 = (await web.controls(page)).find((c) => c.name === '2');
    assert.ok(level2 && level2.responding, 'level 2 is not open on the map');
  } finally {
    await chrome.close();
  }
});
