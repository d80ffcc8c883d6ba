// Skip-for-video follows the browser's own network state (navigator.onLine,
// here through the browser's network emulation): offline it shows the
// offline notice and the level runs on; online with a video loaded it plays
// the video and the level counts as won.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as web from './browser.mjs';

const env = web.serveAndLaunch();

const cases = [
  { name: 'offline: the notice, and level 3 runs on', offline: true },
  { name: 'online with a video loaded: the skip wins level 3', offline: false },
];

for (const c of cases) {
  test(c.name, async () => {
    const page = await web.startLevel(env.chrome.browser, env.srv.url, 3, { words: ['--ads', 'instant'] });
    await page.setOfflineMode(c.offline);
    assert.equal(await web.evalPage(page, 'navigator.onLine'), !c.offline);
    const now = await web.waitForSummary(page, (s) => s.ads.videoLoaded, 10000, 'a video to load');
    // The game polls connectivity every 3 s of game time.
    await web.waitForSummary(page, (s) => s.time > now.time + 3.5, 10000, 'the next poll');
    await web.clickControl(page, 'b_skipLevel');
    if (c.offline) {
      const s = await web.waitForSummary(page, (x) => x.systemMessage, 5000, 'the offline notice');
      assert.equal(s.ads.videoShown, false);
      const later = await web.waitForSummary(page, (x) => x.frames > s.frames + 30, 5000, 'frames');
      assert.equal(later.lvl, 3);
      assert.equal(later.panel, false);
      assert.equal(later.openedLevels, 3);
      const events = await web.readDataFile(page, 'analytics.jsonl');
      assert.match(events, /Интернета: НЕТ/);
    } else {
      await web.waitForSummary(page, (x) => x.ads.videoShown, 5000, 'the video');
      const won = await web.waitForSummary(page, (x) => x.openedLevels === 4, 60000,
                                           'the skipped level to count as won');
      assert.equal(won.systemMessage, null);
    }
  });
}
