// The page loads, the map draws, and a tap on level 1 starts the voiced
// tutorial: its clock (the voice-over's position) runs, and in English the
// truck is let go within 40 s of game time of the level's start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as web from './browser.mjs';

const env = web.serveAndLaunch();

test('the map draws, and a tap on level 1 runs the tutorial until the truck is let go', async (t) => {
  const page = await web.openGame(env.chrome.browser, env.srv.url, ['--lang', 'en']);
  const load = await web.evalPage(page, 'window.cargorunTimes.firstFrame');
  t.diagnostic(`first frame ${Math.round(load)} ms after the page started loading`);

  const map = await web.waitForSummary(page, (s) => s.map && s.frames > 10, 10000, 'the map');
  assert.equal(map.lvl, 0);
  const drawn = await web.canvasPixels(page);
  // The map is a picture, not a cleared canvas: many colours over most of it.
  assert.ok(drawn.colours > 30, `only ${drawn.colours} colours on the map`);
  assert.ok(drawn.unlikeShare > 0.05, `the map is nearly one colour: ${JSON.stringify(drawn)}`);

  await web.clickControl(page, '1');
  const started = await web.waitForSummary(page, (s) => s.lvl === 1 && s.tutorial, 10000,
                                           'level 1 to start its tutorial');
  assert.equal(started.map, false);
  // The voice-over plays, so its position moves on.
  const early = await web.waitForSummary(page, (s) => s.trackTime > 0.5, 10000,
                                         'the tutorial clock to run');
  const later = await web.waitForSummary(page, (s) => s.trackTime > early.trackTime + 1, 10000,
                                         'the tutorial clock to go on');
  assert.ok(later.time > early.time);

  const released = await web.waitForSummary(page, (s) => !s.tutorial, 60000,
                                            'the tutorial to let the truck go');
  const inLevel = released.time - started.time;
  t.diagnostic(`truck let go ${inLevel.toFixed(1)} s of game time into level 1`);
  assert.ok(inLevel <= 40, `let go only after ${inLevel} s`);
  assert.equal(released.lvl, 1);
  assert.equal(released.vehicles, 1);
});
