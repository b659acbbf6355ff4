// SPDX-License-Identifier: MIT
// What the studio's tests share: where the build and the page are, what a
// test needs that the machine may lack, the page's engine under Node, and
// the native tools run on a virtual board.
import { spawn, spawnSync } from 'node:child_process';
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
  preview: join(buildDir, 'tools/dazzon-preview/dazzon-preview'),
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
    // The last check's report as the page lists it, each line with its place.
    lines() {
      return JSON.parse(m.UTF8ToString(m._studio_lines()));
    },
    hover(plane, x, y) {
      return m.UTF8ToString(m._studio_hover(plane, x, y));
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

// A virtual board directory with board 0 at high speed, removed after use
// (after the promise, when `use` gives one).
export function withBoardDirectory(use) {
  const dir = mkdtempSync(join(tmpdir(), 'dazzon-studio-test-'));
  writeFileSync(join(dir, 'boards.conf'), 'board 0 speed=480\n');
  const clean = () => rmSync(dir, { recursive: true, force: true });
  let result;
  try {
    result = use(dir);
  } catch (e) {
    clean();
    throw e;
  }
  if (result instanceof Promise) return result.finally(clean);
  clean();
  return result;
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

// Starts the studio on a board directory; resolves once it prints its address.
export function startStudio(dir, args) {
  const child = spawn(programs.vboardRun, [dir, '--', programs.studio, ...args],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { child.kill(); reject(new Error('no address printed')); }, 10000);
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+)/);
      if (m) {
        clearTimeout(timer);
        resolve({ child, port: Number(m[1]), token: m[2] });
      }
    });
    child.on('exit', () => { clearTimeout(timer); reject(new Error(`it ended: ${out}`)); });
  });
}

export function stopStudio(studio) {
  return new Promise((resolve) => {
    studio.child.removeAllListeners('exit');
    studio.child.on('exit', (code) => resolve(code));
    studio.child.kill('SIGTERM');
  });
}
