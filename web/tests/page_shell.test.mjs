// The page around the game: a bad option in the address shows the option
// parser's own message; a browser without WebGL 2 gets a screen that says
// so and runs nothing; the privacy link opens a new tab with no way back
// to the game's page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as web from './browser.mjs';

const env = web.serveAndLaunch();

async function failedPage(words, before) {
  const page = await env.chrome.browser.newPage();
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(env.srv.url + '?' + encodeURIComponent(words.join(' ')));
  await web.waitFor(page, '!!window.cargorunFailed', 20000, 'the error screen');
  const shown = await web.evalPage(page, `(() => {
    const e = document.getElementById('error');
    return { visible: !e.hidden, title: document.getElementById('what').textContent,
             why: document.getElementById('why').textContent,
             ran: !!(window.Module && Module.calledRun) };
  })()`);
  await page.close();
  return shown;
}

const badOptions = [
  { words: ['--level', '99'], says: /--level/ },
  { words: ['--no-such-option'], says: /no-such-option/ },
];
for (const c of badOptions) {
  test(`a bad option (${c.words.join(' ')}) shows the parser's message`, async () => {
    const shown = await failedPage(c.words);
    assert.equal(shown.visible, true);
    assert.match(shown.why, c.says);
    assert.doesNotMatch(shown.why, /exception|abort/i);
  });
}

test('without WebGL 2 the page says so and the game does not start', async () => {
  const shown = await failedPage([], () => {
    const real = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : real.call(this, kind, ...rest);
    };
  });
  assert.equal(shown.visible, true);
  assert.match(shown.title, /WebGL 2/);
  assert.equal(shown.ran, false);
});

test('the privacy link opens a new tab without an opener', async () => {
  // The player's own settings file, pointing the link at this test's server.
  const privacy = env.srv.url + 'privacy-policy.html';
  const first = await web.openGame(env.chrome.browser, env.srv.url, ['--lang', 'en']);
  const path = JSON.stringify(web.dataDir + '/settings.json');
  const settings = JSON.stringify(JSON.stringify({
    adAppKey: '50d1dc0a3e530b50285513935d5dd0c5aa2973d4b1f2f6a5', privacyPolicyUrl: privacy }));
  await web.evalPage(first, `Module.FS.writeFile(${path}, ${settings}); Module.persistData()`);
  await web.waitFor(first, '!Module.persisting()', 10000, 'the settings to be stored');
  await first.close();

  const page = await web.openGame(env.chrome.browser, env.srv.url, ['--lang', 'en']);
  await web.waitForSummary(page, (s) => s.map && s.frames > 2, 10000, 'the map');
  const opened = env.chrome.browser.waitForTarget((t) => t.url() === privacy, { timeout: 10000 });
  await web.clickControl(page, 'b_privacy');
  const tab = await opened;
  const opener = await (await tab.page()).evaluate(() => window.opener === null);
  assert.equal(opener, true, 'the new tab has a handle back to the game');
  const s = await web.waitForSummary(page, (x) => x.frames > 0, 5000, 'the game');
  assert.equal(s.map, true);
});
