// SPDX-License-Identifier: MIT
// The page's engine says and loads what the native tools do: for every
// checker test file and every example, the same report as dazzon-check
// --json and the same board memory as the library on the virtual board.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { engine, missing, nativeMemory, programs, root, run } from './support.mjs';

const files = ['tests/data/check', 'examples'].flatMap((dir) =>
  readdirSync(join(root, dir)).filter((f) => f.endsWith('.dat')).sort().map((f) => `${dir}/${f}`));

describe('engine parity', { skip: missing(['page', 'check', 'demo', 'vboardRun']) ?? false }, () => {
  for (const file of files) {
    test(file, async () => {
      const bytes = readFileSync(join(root, file));
      const native = JSON.parse(run(programs.check, ['--json', file], { cwd: root }).stdout);
      // A fresh instance per file, as the page and the tools check each one.
      const page = await engine();
      assert.deepEqual(page.check(bytes, file), native[0]);
      // Every place on a line with anything on it marks something there,
      // also one at the line's end (a line feed marks as nothing).
      const whole = bytes.toString('utf8');
      const lines = whole.split('\n');
      for (const { text: said, at } of page.lines()) {
        if (at && /\S/.test(lines[at.line - 1] ?? '')) {
          assert.ok(/\S/.test(whole.slice(at.from, at.to)), `${said}: nothing visible marked`);
        }
      }
      assert.ok(page.boardMemory().equals(nativeMemory(join(root, file))),
        'board memory after loading differs from the native virtual board');
    });
  }
});

// vboard-view's pictures: LEDs of 8 pixels, 2 apart, from 2 pixels in.
const ledCentre = (index) => 2 + 10 * index + 4;
const slotNames = { r: ' red', g: ' green', b: ' blue', '': '' };

describe('the LED under the pointer', { skip: missing(['page', 'preview']) ?? false }, () => {
  for (const file of ['examples/rgbeval_patt.dat', 'tests/data/check/panel_8x8.dat']) {
    test(`${file}: named as dazzon-preview --map names it`, async () => {
      const map = run(programs.preview, ['--map', '--color=never', file], { cwd: root })
        .stdout.toString().split('\n').filter((l) => l.trim()).map((l) => l.trim().split(/\s+/));
      const page = await engine();
      page.check(readFileSync(join(root, file)), file);
      map.forEach((cells, row) => cells.forEach((cell, column) => {
        const [, number, slot] = cell.match(/^(\d+)([rgb]?)$/);
        assert.equal(page.hover(0, ledCentre(column), ledCentre(row)),
          `cell ${number}${slotNames[slot]}, plane 0, row ${row}, column ${column}`);
      }));
      // Between two LEDs there is none.
      assert.equal(page.hover(0, ledCentre(0) + 5, ledCentre(0)), '');
    });
  }
});
