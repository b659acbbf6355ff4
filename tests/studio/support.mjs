// SPDX-License-Identifier: MIT
// What the studio's tests share: where the build and the page are, what a
// test needs that the machine may lack, the page's engine under Node, and
// the native tools run on a virtual board.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = resolve(root, process.env.DAZZON_BUILD_DIR || 'build');
export const pageDir = resolve(root, process.env.DAZZON_STUDIO_OUTPUT || 'build/studio');
export const boardMemorySize = 0x20000;

export const programs = {
  check: join(buildDir, 'tools/dazzon-check/dazzon-check'),
  demo: join(buildDir, 'tools/rgb_bars_demo/rgb_bars_demo'),
  studio: join(buildDir, 'tools/dazzon-studio/dazzon-studio'),
  vboardRun: join(buildDir, 'sim/vboard-run'),
  vboardView: join(buildDir, 'sim/viewer/vboard-view'),
};

// The first of the needs that is missing, as the skip message says it;
// null when all are there.
export function missing(needs) {
  const checks = {
    page: () => existsSync(join(pageDir, 'studio-core.wasm')) ||
      `the page is not built in ${pageDir} (scripts/studio.sh)`,
    chromium: () => existsSync('/usr/bin/chromium') || 'no /usr/bin/chromium (apt-get install chromium)',
    playwright: () => {
      try {
        createRequire(import.meta.url).resolve('playwright-core');
        return true;
      } catch {
        return 'playwright-core is not installed (npm ci)';
      }
    },
  };
  for (const need of needs) {
    if (checks[need]) {
      const answer = checks[need]();
      if (answer !== true) return answer;
    } else if (!existsSync(programs[need])) {
      return `${programs[need]} is not built`;
    }
  }
  return null;
}

// A fresh instance of the page's engine, as the page starts one per text.
export async function engine() {
  const createStudioCore = createRequire(import.meta.url)(join(pageDir, 'studio-core.js'));
  // The wasm bytes are handed over, so that emscripten does not fetch them.
  const m = await createStudioCore({
    wasmBinary: readFileSync(join(pageDir, 'studio-core.wasm')),
    print: () => {},
    printErr: () => {},
  });
  const withBytes = (bytes, use) => {
    const p = m._malloc(bytes.length + 1);
    m.HEAPU8.set(bytes, p);
    m.HEAPU8[p + bytes.length] = 0;
    try {
      return use(p);
    } finally {
      m._free(p);
    }
  };
  return {
    check(bytes, label) {
      return JSON.parse(withBytes(bytes, (t) => withBytes(Buffer.from(label),
        (l) => m.UTF8ToString(m._studio_check(t, bytes.length, l)))));
    },
    boardMemory() {
      const p = m._studio_board_memory();
      return Buffer.from(m.HEAPU8.subarray(p, p + boardMemorySize));
    },
  };
}

export function run(program, args, options = {}) {
  const r = spawnSync(program, args, { encoding: 'buffer', timeout: 60000, ...options });
  if (r.error) throw r.error;
  return r;
}

// A virtual board directory with board 0 at high speed, removed after use.
export function withBoardDirectory(use) {
  const dir = mkdtempSync(join(tmpdir(), 'dazzon-studio-test-'));
  writeFileSync(join(dir, 'boards.conf'), 'board 0 speed=480\n');
  try {
    return use(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The memory of board 0 as its state file keeps it (its last 128 KiB).
export function savedMemory(dir) {
  const state = readFileSync(join(dir, 'board0.state'));
  return state.subarray(state.length - boardMemorySize);
}

// Board memory after the native library loads a file onto a virtual board,
// as rgb_bars_demo loads its file from its directory.
export function nativeMemory(file) {
  return withBoardDirectory((dir) => {
    writeFileSync(join(dir, 'rgbeval_patt.dat'), readFileSync(file));
    run(programs.vboardRun, [dir, '--', programs.demo], { cwd: dir });
    return savedMemory(dir);
  });
}
