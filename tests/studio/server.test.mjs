// SPDX-License-Identifier: MIT
// dazzon-studio on a virtual board: "Send to board" leaves the board as
// the library loads the file, and a request from another page or name, or
// without the token, or too large, is refused before the board is reached.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  missing, nativeMemory, programs, root, run, savedMemory, startStudio, stopStudio,
} from './support.mjs';

const demonstration = join(root, 'examples/rgbeval_patt.dat');
// One byte more than the studio takes (32 bytes for each of the board's 128 KiB).
const tooLarge = 32 * 0x20000 + 1;

function ask(studio, { method = 'GET', path = '/', headers = {}, body = null }) {
  const own = `127.0.0.1:${studio.port}`;
  return new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1', port: studio.port, method, path, timeout: 20000,
      headers: { Host: own, 'Content-Type': 'text/plain', ...headers },
    }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.on('timeout', () => req.destroy(new Error('no answer')));
    // A server that refuses a large body may close before it is all sent.
    req.on('error', (e) => (e.code === 'EPIPE' || e.code === 'ECONNRESET'
      ? resolve({ status: 0, text: '' }) : reject(e)));
    req.end(body);
  });
}

const send = (studio, body, headers = {}) => ask(studio, {
  method: 'POST', path: '/api/send', body, headers: { 'X-Studio-Token': studio.token, ...headers },
});

describe('dazzon-studio', { skip: missing(['studio', 'vboardRun', 'demo']) ?? false }, () => {
  let dir;
  let page;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), 'dazzon-studio-server-'));
    writeFileSync(join(dir, 'boards.conf'), 'board 0 speed=480 switches=0x05\n');
    // A page of its own: these tests need the server, not the built page.
    page = mkdtempSync(join(tmpdir(), 'dazzon-studio-page-'));
    writeFileSync(join(page, 'index.html'), '<!DOCTYPE html><title>studio</title>\n');
  });
  after(() => {
    rmSync(dir, { recursive: true, force: true });
    rmSync(page, { recursive: true, force: true });
  });

  test('refuses other names, other pages, a wrong token and a body too large', async () => {
    const studio = await startStudio(dir, ['-b', 'Kelvo_0', '--page', page]);
    try {
      const file = readFileSync(demonstration);
      const refused = [
        ['a name that is not its own', send(studio, file, { Host: `dazzon.example:${studio.port}` }), 421],
        ['another port', send(studio, file, { Host: `127.0.0.1:${studio.port + 1}` }), 421],
        ['a page of another origin', send(studio, file, { Origin: 'http://dazzon.example' }), 403],
        ['no token', ask(studio, { method: 'POST', path: '/api/send', body: file }), 403],
        ['a wrong token', send(studio, file, { 'X-Studio-Token': '0'.repeat(32) }), 403],
        ['a token cut short', send(studio, file, { 'X-Studio-Token': studio.token.slice(1) }), 403],
        ['the page by another name', ask(studio, { headers: { Host: 'dazzon.example' } }), 421],
        // A form's body would be held to the 8 KiB limit of forms, not the file's.
        ['a form', send(studio, file, { 'Content-Type': 'application/x-www-form-urlencoded' }), 415],
      ];
      for (const [what, answer, status] of refused) {
        assert.equal((await answer).status, status, what);
      }
      const large = await send(studio, Buffer.alloc(tooLarge, ' '));
      assert.ok(large.status === 413 || large.status === 0, `a body too large: ${large.status}`);
      if (large.status === 413) {
        assert.match(JSON.parse(large.text).message, /larger than any the board could hold/);
      }
      // A second studio is refused the port, not given a share of it.
      const second = run(programs.vboardRun,
        [dir, '--', programs.studio, '-p', String(studio.port), '--page', page]);
      assert.equal(second.status, 1);
      assert.match(second.stderr.toString(), /cannot listen on 127\.0\.0\.1 port \d+/);
      // The page itself needs no token; its own origin and name are taken.
      const own = await ask(studio, { headers: { Origin: `http://localhost:${studio.port}` } });
      assert.equal(own.status, 200);
    } finally {
      assert.equal(await stopStudio(studio), 0);
    }
    assert.ok(!existsSync(join(dir, 'commands.log')), 'the board was contacted');
  });

  test('sends the file to the board, which then holds what the library loads', async () => {
    const studio = await startStudio(dir, ['--switch-address', '5', '--page', page]);
    try {
      const board = await ask(studio, { path: '/api/board', headers: { 'X-Studio-Token': studio.token } });
      assert.equal(JSON.parse(board.text).board, 'the board at switch address 5');
      const faulty = JSON.parse((await send(studio, 'rows 99\np 0 1\n')).text);
      assert.equal(faulty.ok, false);
      assert.match(faulty.message, /\(RC_FILE_VALUE_RANGE 46\), line 1\.$/);
      const answer = await send(studio, readFileSync(demonstration));
      assert.deepEqual(JSON.parse(answer.text), { ok: true, message: 'Loaded onto the board at switch address 5.' });
    } finally {
      assert.equal(await stopStudio(studio), 0);
    }
    assert.ok(savedMemory(dir).equals(nativeMemory(demonstration)));
  });
});
