// Touch on a phone-sized page: the first tap goes full screen, a held finger on the gas pedal drives the
// truck, a second finger on the handbrake holds with it and lets go alone;
// a hidden tab lets go of every finger, pauses the drive and stores progress.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as web from './browser.mjs';

const env = web.serveAndLaunch();

const phone = { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

test('gas by touch drives; gas and handbrake hold together; a hidden tab lets go', async () => {
  const page = await web.startLevel(env.chrome.browser, env.srv.url, 3, { viewport: phone });
  // The first tap of a phone took the page to full screen.
  await web.waitFor(page, '!!document.fullscreenElement', 5000, 'full screen after the first tap');
  const gas = await web.centreOf(page, 'b_gas');
  const handbrake = await web.centreOf(page, 'b_handBrake');
  const before = await web.summary(page);

  await web.touch(page, 'touchStart', [{ ...gas, id: 1 }]);
  const driving = await web.waitForSummary(page, (s) => s.pedals.gas, 5000, 'the gas pedal');
  const moved = await web.waitForSummary(page, (s) => s.distance > before.distance + 3, 15000,
                                         'the truck to drive 3 m on the gas');
  assert.ok(moved.time > driving.time);

  await web.touch(page, 'touchStart', [{ ...gas, id: 1 }, { ...handbrake, id: 2 }]);
  const both = await web.waitForSummary(page, (s) => s.pedals.gas && s.pedals.handbrake, 5000,
                                        'gas and handbrake held together');
  // Both fingers stay down: both pedals stay held, frames later too.
  const still = await web.waitForSummary(page, (s) => s.frames > both.frames + 30, 5000,
                                         '30 more frames');
  assert.deepEqual(still.pedals, { gas: true, brake: false, handbrake: true });

  // The handbrake finger lifts; the gas finger stays.
  await web.touch(page, 'touchEnd', [{ ...handbrake, id: 2 }]);
  const gasOnly = await web.waitForSummary(page, (s) => !s.pedals.handbrake, 5000,
                                           'the handbrake to let go');
  assert.equal(gasOnly.pedals.gas, true);

  // The tab goes to the background with the finger still down.
  await web.evalPage(page, `(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
    return Module.persisting();
  })()`).then((storing) => assert.equal(storing, true, 'hiding the tab stored nothing'));
  await web.evalPage(page, `(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
    document.dispatchEvent(new Event('visibilitychange'));
  })()`);
  const back = await web.waitForSummary(page, (s) => s.frames > still.frames + 5 && s.timeScale === 0,
                                        5000, 'the drive to come back paused');
  assert.deepEqual(back.pedals, { gas: false, brake: false, handbrake: false });
  // Paused as by the pause button: its panel offers the resume button.
  assert.equal(back.panel, true);
  const resume = (await web.controls(page)).find((c) => c.name === 'b_close');
  assert.ok(resume && resume.shown, 'paused, but no resume button');
  await web.touch(page, 'touchEnd', []);
});
