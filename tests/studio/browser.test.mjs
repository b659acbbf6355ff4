// SPDX-License-Identifier: MIT
// The page in Debian's chromium: diagnostics at their place as a faulty file
// is typed and gone once it is fixed; the demonstration's plane drawn, each
// step of its sequence after its duration on the page's clock, pixel for
// pixel as vboard-view draws the same file loaded by the library in this
// run. Any page or console error, and any request to anything but the
// test's own server, fails the test.
import assert from 'node:assert/strict';
import { createReadStream, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  missing, nativeMemory, pageDir, programs, root, run, savedMemory, startStudio, stopStudio,
  withBoardDirectory,
} from './support.mjs';

const needs = ['page', 'chromium', 'playwright', 'check', 'demo', 'vboardRun', 'vboardView'];
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm' };

// Any static server will do: this one serves the page's directory.
function servePage() {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = join(pageDir, path === '/' ? 'index.html' : path);
    if (!file.startsWith(pageDir) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// What dazzon-check says of a text, as the page lists it: without the name.
function checkerLines(text) {
  return withBoardDirectory((dir) => {
    const file = join(dir, 'typed.dat');
    writeFileSync(file, text);
    const out = run(programs.check, ['--quiet', file]).stdout.toString();
    return out.split('\n').filter((l) => l).map((l) => l.slice(file.length + 1).trimStart());
  });
}

// vboard-view's pictures of plane 0 after rgb_bars_demo has loaded the
// file and started its sequence 0, one per step.
function viewerFrames(file, steps) {
  return withBoardDirectory((dir) => {
    run('cp', [file, join(dir, 'rgbeval_patt.dat')]);
    run(programs.vboardRun, [dir, '--', programs.demo], { cwd: dir });
    return Array.from({ length: steps }, (_, k) => {
      const png = join(dir, `step-${k}.png`);
      const r = run(programs.vboardView,
        [dir, '--plane', '0', '-n', '--png', png, '--step', String(k + 1)]);  // steps from 1
      assert.equal(r.status, 0, r.stderr.toString());
      return readFileSync(png).toString('base64');
    });
  });
}

// Chromium on a page, with every request to another origin aborted and
// reported, and every page or console error reported.
async function openPage(url, report) {
  const { chromium } = await import('playwright-core');
  const origin = new URL(url).origin;
  const args = ['--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  // Chromium's sandbox does not run as root.
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  await context.route('**/*', (route) => {
    const to = route.request().url();
    if (new URL(to).origin === origin) return route.continue();
    report(`request to ${to}`);
    return route.abort();
  });
  const page = await context.newPage();
  page.on('pageerror', (e) => report(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') report(`console: ${m.text()}`); });
  try {
    await page.clock.install({ time: 0 });
    await page.goto(url);
    await poll('the page to start', () => page.evaluate(() => document.body.dataset.ready));
  } catch (e) {
    // A browser left open would keep the test process from ending.
    await browser.close();
    throw e;
  }
  return { browser, page };
}

async function poll(what, probe, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

describe('the studio page in chromium', { skip: missing(needs) ?? false }, () => {
  let server;
  let origin;
  let browser;
  let page;
  let problems = [];

  before(async () => {
    server = await servePage();
    origin = `http://127.0.0.1:${server.address().port}`;
    ({ browser, page } = await openPage(`${origin}/`, (p) => problems.push(p)));
  });

  afterEach(() => {
    const seen = problems;
    problems = [];
    assert.deepEqual(seen, []);
  });

  after(async () => {
    await browser?.close();
    server?.close();
  });

  const listed = () => page.getByRole('list', { name: 'Diagnostics' }).getByRole('listitem')
    .allTextContents();

  test('diagnostics appear at their place as a faulty file is typed, and go when it is fixed', async () => {
    // Characters of two, three and four bytes (a UTF-16 pair) before the
    // fault: the checker counts bytes, the editor UTF-16 units.
    const text = '# Grüße ☀ 𝄞\n' + readFileSync(join(root, 'tests/data/check/misspelt_keyword.dat'), 'utf8');
    const expected = checkerLines(text);
    assert.ok(expected.length > 0 && /^\d+:\d+: error: /.test(expected[0]), expected.join('\n'));
    const editor = page.getByRole('textbox', { name: 'Pattern file' });
    await editor.fill('');
    await editor.pressSequentially(text);
    await poll('the diagnostics', async () =>
      JSON.stringify(await listed()) === JSON.stringify(expected));

    // Clicking the error puts the cursor at its line and column.
    const [line, column] = expected[0].split(':').map(Number);
    await page.getByRole('listitem').first().click();
    const cursor = await editor.evaluate((t) => {
      const before = t.value.slice(0, t.selectionStart).split('\n');
      return [before.length, before[before.length - 1].length + 1];
    });
    assert.deepEqual(cursor, [line, column]);

    const fixed = text.replace(/\bcolums\b/, 'columns');
    await editor.fill(fixed);
    await poll('an empty list', async () => (await listed()).length === 0);

    // The text outlives the page.
    await page.reload();
    await poll('the page to start again', () => page.evaluate(() => document.body.dataset.ready));
    assert.equal(await editor.inputValue(), fixed);
  });

  test('a file opens from disk and saves back as it is', async () => {
    const file = join(root, 'tests/data/check/panel_8x8.dat');
    await page.locator('#open-file').setInputFiles(file);
    const editor = page.getByRole('textbox', { name: 'Pattern file' });
    await poll('the file in the editor', async () =>
      (await editor.inputValue()) === readFileSync(file, 'utf8'));
    const saving = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Save' }).click();
    const download = await saving;
    assert.equal(download.suggestedFilename(), 'panel_8x8.dat');
    assert.equal(readFileSync(await download.path(), 'utf8'), readFileSync(file, 'utf8'));
  });

  test('the demonstration runs step by step as vboard-view draws it', async () => {
    const file = join(root, 'examples/rgbeval_patt.dat');
    const steps = 9;
    const frames = viewerFrames(file, steps);
    const canvas = page.getByRole('img', { name: 'Plane 0' });
    // The clock stands still; time moves only as the test moves it.
    await page.clock.pauseAt(10000);
    await page.getByLabel('Examples').selectOption('rgbeval_patt.dat');
    await page.clock.runFor(100);  // the check, 100 ms into step 0
    for (let k = 0; k < steps + 1; ++k) {
      await poll(`step ${k % steps}`, async () =>
        (await canvas.getAttribute('data-step')) === String(k % steps));
      const differing = await canvas.evaluate(async (c, png) => {
        const bytes = Uint8Array.from(atob(png), (ch) => ch.charCodeAt(0));
        const picture = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
          { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
        if (picture.width !== c.width || picture.height !== c.height) return -1;
        const drawn = new OffscreenCanvas(c.width, c.height).getContext('2d');
        drawn.drawImage(picture, 0, 0);
        const want = drawn.getImageData(0, 0, c.width, c.height).data;
        const got = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 0; i < got.length; ++i) n += got[i] !== want[i];
        return n;
      }, frames[k % steps]);
      assert.equal(differing, 0, `step ${k % steps}: pixels differ from vboard-view's`);
      await page.clock.runFor(200);  // each step of the demonstration shows for 200 ms
    }

    // Pause holds the step; Step moves on by one.
    await page.getByRole('button', { name: 'Pause' }).click();
    const held = await canvas.getAttribute('data-step');
    await page.clock.runFor(1000);
    assert.equal(await canvas.getAttribute('data-step'), held);
    await page.getByRole('button', { name: 'Step' }).click();
    assert.equal(await canvas.getAttribute('data-step'), String((Number(held) + 1) % steps));

    // Hovering an LED names it.
    await canvas.hover({ position: { x: 5, y: 5 } });
    await poll('the LED named', async () =>
      /^cell \d+( red| green| blue)?, plane 0, row 0, column 0$/.test(
        await page.locator('#hover').textContent()));

    // A plane chosen to show nothing goes dark, its step line with it.
    await page.getByLabel('Plane 0 shows').selectOption({ label: 'nothing' });
    assert.equal(await canvas.getAttribute('data-step'), '-1');
    assert.equal(await canvas.evaluate((c) =>
      c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v !== 0)), false);
    assert.equal(await page.locator('.plane').first().locator('.what').nth(1).textContent(), '');
    await page.getByLabel('Plane 0 shows').selectOption({ index: 0 });

    if (process.env.DAZZON_STUDIO_SCREENSHOT) {
      await page.getByRole('button', { name: 'Play' }).click();
      await page.screenshot({ path: process.env.DAZZON_STUDIO_SCREENSHOT });
    }
  });
});

describe('the studio page served by dazzon-studio with a board', {
  skip: missing([...needs, 'studio']) ?? false,
}, () => {
  test('"Send to board" loads the file onto the board and says so', async () => {
    const problems = [];
    await withBoardDirectory(async (dir) => {
      const studio = await startStudio(dir, ['-b', '0', '--page', pageDir]);
      let browser;
      try {
        let page;
        ({ browser, page } = await openPage(
          `http://127.0.0.1:${studio.port}/?token=${studio.token}`, (p) => problems.push(p)));
        const send = page.getByRole('button', { name: 'Send to board' });
        await poll('the button', () => send.isVisible());
        await send.click();
        await poll('the answer', async () =>
          (await page.getByRole('status', { name: 'Board' }).textContent()) ===
            'Loaded onto board 0 (/dev/Kelvo_0).');
      } finally {
        await browser?.close();
        assert.equal(await stopStudio(studio), 0);
      }
      const file = join(root, 'examples/rgbeval_patt.dat');
      assert.ok(savedMemory(dir).equals(nativeMemory(file)), 'the board does not hold the file');
    });
    assert.deepEqual(problems, []);
  });
});
