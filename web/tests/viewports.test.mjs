// A phone held upright (390x844) and on its side (844x390): the canvas fills
// the page at the phone's pixel ratio, the map draws, and a level drives by
// touch. Screenshots go to $CARGORUN_WEB_SCREENS (default build-web/screens)
// as web_<what>_<orientation>.png.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import * as web from './browser.mjs';

const screens = resolve(process.env.CARGORUN_WEB_SCREENS || join(web.siteDir, '..', 'screens'));
const env = web.serveAndLaunch();
before(() => {
  mkdirSync(screens, { recursive: true });
});

const phones = [
  { orientation: 'portrait', width: 390, height: 844 },
  { orientation: 'landscape', width: 844, height: 390 },
];

for (const p of phones) {
  test(`${p.orientation} ${p.width}x${p.height}: the map and a drive`, async () => {
    const viewport = { width: p.width, height: p.height, deviceScaleFactor: 2, isMobile: true,
                       hasTouch: true };
    const map = await web.openGame(env.chrome.browser, env.srv.url, ['--lang', 'en'], viewport);
    await web.waitForSummary(map, (s) => s.map && s.frames > 10, 10000, 'the map');
    // The drawing buffer is the page's size at the phone's pixel ratio.
    const canvas = await web.evalPage(map, `(() => { const c = document.getElementById('canvas');
      return [c.width, c.height]; })()`);
    assert.deepEqual(canvas, [p.width * 2, p.height * 2]);
    const drawn = await web.canvasPixels(map);
    assert.ok(drawn.colours > 30 && drawn.unlikeShare > 0.05, `a blank map: ${JSON.stringify(drawn)}`);
    const level1 = await web.centreOf(map, '1');
    assert.ok(level1.x > 0 && level1.x < p.width && level1.y > 0 && level1.y < p.height,
              `level 1's entry is off the screen at ${JSON.stringify(level1)}`);
    await map.screenshot({ path: join(screens, `web_map_${p.orientation}.png`) });
    await map.close();

    const page = await web.startLevel(env.chrome.browser, env.srv.url, 3, { viewport });
    const start = await web.summary(page);
    const gas = await web.centreOf(page, 'b_gas');
    assert.ok(gas.x < p.width && gas.y < p.height, `the gas pedal is off the screen`);
    await web.touch(page, 'touchStart', [{ ...gas, id: 1 }]);
    const moved = await web.waitForSummary(page, (s) => s.distance > start.distance + 8, 20000,
                                           'the truck to drive 8 m');
    assert.equal(moved.lvl, 3);
    const driving = await web.canvasPixels(page);
    assert.ok(driving.colours > 30, `a blank drive: ${JSON.stringify(driving)}`);
    await page.screenshot({ path: join(screens, `web_drive_${p.orientation}.png`) });
    await web.touch(page, 'touchEnd', [{ ...gas, id: 1 }]);
    await page.close();
  });
}

test('turning the phone mid-drive lays the game out again for the new shape', async () => {
  const upright = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
  const page = await web.startLevel(env.chrome.browser, env.srv.url, 3, { viewport: upright });
  const before = await web.centreOf(page, 'b_gas');
  await page.setViewport({ ...upright, width: 844, height: 390 });
  await web.waitFor(page, `document.getElementById('canvas').width === 1688`, 5000,
                    'the drawing buffer to follow the turn');
  const s = await web.summary(page);
  await web.waitForSummary(page, (x) => x.frames > s.frames + 3, 5000, 'frames after the turn');
  const after = await web.centreOf(page, 'b_gas');
  // Still at the bottom right of the new shape, and still a live pedal.
  assert.ok(after.x > 844 * 0.7 && after.y > 390 * 0.5, `gas at ${JSON.stringify(after)}`);
  assert.notDeepEqual(after, before);
  await web.touch(page, 'touchStart', [{ ...after, id: 1 }]);
  await web.waitForSummary(page, (x) => x.pedals.gas, 5000, 'the gas pedal after the turn');
  await web.touch(page, 'touchEnd', [{ ...after, id: 1 }]);
  await page.close();
});
