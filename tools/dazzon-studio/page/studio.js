// SPDX-License-Identifier: MIT
// The studio page: an editor, the checker's diagnostics and a preview of
// the board's planes. What is said and drawn comes from the engine
// (studio-core.wasm: the library, the board model, dazzon-check and the
// viewer); this script hands it the text, and puts its answers and pixels
// on the page.

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const storageKeys = { text: 'dazzon-studio.text', name: 'dazzon-studio.name' };
const defaultName = 'pattern.dat';
const demonstration = 'rgbeval_patt.dat';

// ---- The engine ------------------------------------------------------------------

let compiledCore = null;

// One instance checks one text: the library's state is process-wide, so
// each text gets a fresh one, as each file gets a process in the tools.
class Engine {
  static async create() {
    if (!compiledCore) {
      const response = await fetch('studio-core.wasm');
      compiledCore = await WebAssembly.compile(await response.arrayBuffer());
    }
    const m = await createStudioCore({
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(compiledCore, imports).then((i) => done(i, compiledCore));
        return {};
      },
      print: () => {},
      printErr: (text) => console.warn(text),
    });
    return new Engine(m);
  }

  constructor(m) { this.m = m; }

  withBytes(bytes, use) {
    const p = this.m._malloc(bytes.length + 1);
    this.m.HEAPU8.set(bytes, p);
    this.m.HEAPU8[p + bytes.length] = 0;
    try { return use(p); } finally { this.m._free(p); }
  }

  string(p) { return this.m.UTF8ToString(p); }
  json(p) { return JSON.parse(this.string(p)); }

  check(text, label) {
    const bytes = encoder.encode(text);
    return this.withBytes(bytes, (t) => this.withBytes(encoder.encode(label),
      (l) => this.json(this.m._studio_check(t, bytes.length, l))));
  }
  lines() { return this.json(this.m._studio_lines()); }
  contents() { return this.json(this.m._studio_contents()); }
  show(plane, shown, number) { return this.json(this.m._studio_show(plane, shown, number)); }
  hover(plane, x, y) { return this.string(this.m._studio_hover(plane, x, y)); }
  examples() { return this.json(this.m._studio_examples()); }
  example(name) {
    return this.withBytes(encoder.encode(name), (n) => this.string(this.m._studio_example(n)));
  }
  pixels(plane, k, width, height) {
    const p = this.m._studio_pixels(plane, k);
    if (!p) return null;
    const bytes = new Uint8ClampedArray(this.m.HEAPU8.buffer, p, width * height * 4);
    return new ImageData(new Uint8ClampedArray(bytes), width, height);
  }
}

// ---- The editor -------------------------------------------------------------------

const editor = {
  text: $('text'),
  marks: $('marks'),
  gutter: $('gutter'),
  lineCount: 0,
  marked: false,

  value() { return this.text.value; },

  set(value) {
    this.text.value = value;
    this.text.setSelectionRange(0, 0);
    this.text.scrollTop = 0;
    this.changed();
  },

  changed() {
    const lines = this.text.value.split('\n').length;
    if (lines !== this.lineCount) {
      this.lineCount = lines;
      this.gutter.textContent = Array.from({ length: lines }, (_, i) => i + 1).join('\n') + '\n ';
    }
    // Marks of the last check no longer sit where they belong.
    if (this.marked) {
      this.marks.textContent = '';
      this.marked = false;
    }
    this.scrolled();
  },

  scrolled() {
    this.marks.scrollTop = this.text.scrollTop;
    this.marks.scrollLeft = this.text.scrollLeft;
    this.gutter.scrollTop = this.text.scrollTop;
  },

  // Underlines each place [from, to) of the text, in UTF-16 offsets.
  mark(places) {
    const text = this.text.value;
    const sorted = places.filter((p) => p.to <= text.length).sort((a, b) => a.from - b.from);
    const out = document.createDocumentFragment();
    let at = 0;
    for (const p of sorted) {
      if (p.from < at) continue;
      out.append(text.slice(at, p.from));
      const m = document.createElement('mark');
      m.className = p.severity;
      m.textContent = text.slice(p.from, p.to);
      out.append(m);
      at = p.to;
    }
    out.append(text.slice(at) + '\n ');
    this.marks.replaceChildren(out);
    this.marked = sorted.length > 0;
    this.scrolled();
  },

  moveTo(place) {
    this.text.focus();
    this.text.setSelectionRange(place.from, place.from);
    const lineHeight = parseFloat(getComputedStyle(this.text).lineHeight) || 18;
    const top = (place.line - 1) * lineHeight;
    if (top < this.text.scrollTop || top > this.text.scrollTop + this.text.clientHeight - lineHeight) {
      this.text.scrollTop = Math.max(0, top - this.text.clientHeight / 3);
    }
    this.scrolled();
  },
};

// ---- Checking as one types ----------------------------------------------------------

const state = {
  name: defaultName,
  generation: 0,    // of the text; a check of an older one is dropped
  timer: 0,
  preview: null,    // the engine of the last text that loaded
};

function checkDelay(length) {
  // Small files at once; a large one waits for a pause in the typing.
  return Math.min(600, 60 + length / 4000);
}

function textChanged() {
  editor.changed();
  scheduleCheck();
}

// The browser keeps a few megabytes per page; a larger text stays unkept.
function keep(key, value) {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function scheduleCheck() {
  const generation = ++state.generation;
  clearTimeout(state.timer);
  state.timer = setTimeout(() => check(generation), checkDelay(editor.value().length));
}

async function check(generation) {
  const engine = await Engine.create();
  if (generation !== state.generation) return;
  const text = editor.value();
  const kept = keep(storageKeys.text, text);
  const report = engine.check(text, state.name);
  showReport(report, engine.lines());
  if (!kept) $('status').textContent += ' (too large for the browser to keep: save it to a file)';
  if (report.summary) {
    state.preview = engine;
    preview.load(engine.contents());
  }
  $('stale').hidden = !!report.summary || !state.preview;
}

function showReport(report, lines) {
  const list = $('diagnostics');
  const items = lines.map((line) => {
    const li = document.createElement('li');
    li.className = line.severity;
    li.textContent = line.text;
    if (line.at) {
      li.tabIndex = 0;
      li.addEventListener('click', () => editor.moveTo(line.at));
      li.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          editor.moveTo(line.at);
        }
      });
    }
    return li;
  });
  list.replaceChildren(...items);
  editor.mark(lines.filter((l) => l.at).map((l) => ({ ...l.at, severity: l.severity })));
  $('status').textContent = statusText(report);
}

function statusText(report) {
  const count = (severity) => report.diagnostics.filter((d) => d.severity === severity).length;
  if (!report.summary) return `${report.file}: does not load`;
  const s = report.summary;
  const warnings = count('warning');
  return `${report.file}: loads, ${warnings} warning${warnings === 1 ? '' : 's'}; ` +
    `${s.planes} plane${s.planes === 1 ? '' : 's'} of ${s.rows} x ${s.columns}, ` +
    `${s.colour_mode === 'rgb' ? 'RGB' : 'single colour'}; ${s.patterns_written.length} ` +
    `pattern${s.patterns_written.length === 1 ? '' : 's'}, ${s.sequences.length} ` +
    `sequence${s.sequences.length === 1 ? '' : 's'}; ${s.memory_bytes.total} bytes of board memory`;
}

// ---- The preview ----------------------------------------------------------------------

const Shown = { nothing: 0, sequence: 1, pattern: 2 };

const preview = {
  planes: [],        // per plane: canvas, choice, frames, what
  playing: true,
  offset: 0,         // ms into the sequences while paused
  startedAt: 0,      // performance.now() at offset 0 while playing
  timer: 0,
  shownFrame: [],

  now() { return this.playing ? performance.now() - this.startedAt : this.offset; },

  load(contents) {
    const box = $('planes');
    while (this.planes.length > contents.planes) this.planes.pop().box.remove();
    for (let p = this.planes.length; p < contents.planes; ++p) this.planes.push(this.newPlane(p, box));
    for (const plane of this.planes) this.choices(plane, contents);
    this.showAll();
  },

  newPlane(number, box) {
    const div = document.createElement('div');
    div.className = 'plane';
    const label = document.createElement('label');
    label.textContent = `Plane ${number} shows `;
    const select = document.createElement('select');
    label.append(select);
    const what = document.createElement('div');
    what.className = 'what';
    const step = document.createElement('div');
    step.className = 'what';
    const canvas = document.createElement('canvas');
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', `Plane ${number}`);
    canvas.width = canvas.height = 1;
    div.append(label, what, step, canvas);
    box.append(div);
    const plane = { number, box: div, select, what, step, canvas, frames: [], chosen: null };
    select.addEventListener('change', () => {
      plane.chosen = select.value;
      this.show(plane);
      this.draw();
    });
    canvas.addEventListener('mousemove', (e) => this.hover(plane, e));
    canvas.addEventListener('mouseleave', () => { $('hover').textContent = ''; });
    return plane;
  },

  // The plane's menu: the file's sequences, then its patterns; the choice
  // stays while the file still has it.
  choices(plane, contents) {
    const options = [];
    for (const s of contents.sequences) {
      options.push([`${Shown.sequence}:${s.number}`, `sequence ${s.number} (${s.steps} steps, ${s.ms} ms)`]);
    }
    for (const p of contents.patterns) options.push([`${Shown.pattern}:${p}`, `pattern ${p}`]);
    options.push([`${Shown.nothing}:0`, 'nothing']);
    plane.select.replaceChildren(...options.map(([value, text]) => new Option(text, value)));
    const keep = options.some(([value]) => value === plane.chosen);
    plane.select.value = keep ? plane.chosen : options[0][0];
  },

  show(plane) {
    const [shown, number] = plane.select.value.split(':').map(Number);
    const answer = state.preview.show(plane.number, shown, number);
    plane.frames = answer.frames || [];
    plane.width = answer.width;
    plane.height = answer.height;
    plane.what.textContent = answer.what || '';
    plane.total = plane.frames.reduce((sum, f) => sum + f.ms, 0);
    if (plane.canvas.width !== plane.width) plane.canvas.width = plane.width;
    if (plane.canvas.height !== plane.height) plane.canvas.height = plane.height;
    // Shown larger by a whole number, each pixel a block, small panels most.
    const scale = Math.max(1, Math.min(6, Math.floor(560 / plane.width)));
    plane.canvas.style.width = `${scale * plane.width}px`;
    // Nothing drawn yet: -1 is the step of a plane that shows nothing.
    plane.drawn = null;
  },

  showAll() {
    for (const plane of this.planes) this.show(plane);
    this.draw();
  },

  // The step of a plane's frames at time t (frames of 0 ms are passed over).
  frameAt(plane, t) {
    if (plane.frames.length === 0) return -1;
    if (plane.total <= 0) return 0;
    const into = t % plane.total;
    for (let k = 0; k < plane.frames.length; ++k) {
      const f = plane.frames[k];
      if (into >= f.from && into < f.from + f.ms) return k;
    }
    return 0;
  },

  // How long until any plane's step changes after time t.
  untilNextStep(t) {
    let next = Infinity;
    for (const plane of this.planes) {
      if (plane.frames.length < 2 || plane.total <= 0) continue;
      const into = t % plane.total;
      const f = plane.frames[this.frameAt(plane, t)];
      next = Math.min(next, f.from + f.ms - into);
    }
    return next;
  },

  draw() {
    const t = this.now();
    for (const plane of this.planes) {
      const k = this.frameAt(plane, t);
      if (k === plane.drawn) continue;
      const context = plane.canvas.getContext('2d');
      const image = k < 0 ? null : state.preview.pixels(plane.number, k, plane.width, plane.height);
      if (image) context.putImageData(image, 0, 0);
      else context.clearRect(0, 0, plane.canvas.width, plane.canvas.height);
      plane.drawn = k;
      plane.canvas.dataset.step = String(k);
      // Steps count from 1, as dazzon-preview and vboard-view count them.
      const f = plane.frames[k];
      plane.step.textContent = plane.frames.length > 1
        ? `step ${k + 1} of ${plane.frames.length}: pattern ${f.pattern}, ${f.ms} ms` : '';
    }
    $('clock').textContent = `${Math.floor(t)} ms`;
    clearTimeout(this.timer);
    if (!this.playing) return;
    const wait = this.untilNextStep(t);
    if (wait !== Infinity) this.timer = setTimeout(() => this.draw(), Math.max(1, wait));
  },

  play() {
    if (this.playing) return;
    this.playing = true;
    this.startedAt = performance.now() - this.offset;
    this.buttons();
    this.draw();
  },

  pause() {
    if (!this.playing) return;
    this.offset = this.now();
    this.playing = false;
    this.buttons();
    this.draw();
  },

  step() {
    const t = this.now();
    this.playing = false;
    const wait = this.untilNextStep(t);
    this.offset = wait === Infinity ? t : t + wait;
    this.buttons();
    this.draw();
  },

  restart() {
    this.offset = 0;
    this.startedAt = performance.now();
    for (const plane of this.planes) plane.drawn = null;
  },

  buttons() {
    $('play').disabled = this.playing;
    $('pause').disabled = !this.playing;
  },

  hover(plane, e) {
    if (!state.preview) return;
    const r = plane.canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * plane.canvas.width / r.width);
    const y = Math.floor((e.clientY - r.top) * plane.canvas.height / r.height);
    $('hover').textContent = state.preview.hover(plane.number, x, y);
  },
};

// ---- Files ----------------------------------------------------------------------------

function setName(name) {
  state.name = name || defaultName;
  $('file-name').textContent = state.name;
  keep(storageKeys.name, state.name);
}

function openText(text, name) {
  setName(name);
  editor.set(text);
  preview.restart();
  scheduleCheck();
}

function saveText() {
  const blob = new Blob([editor.value()], { type: 'text/plain' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = state.name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 0);
}

async function fillExamples(engine) {
  const select = $('examples');
  for (const name of engine.examples()) select.append(new Option(name, name));
  select.addEventListener('change', () => {
    if (!select.value) return;
    openText(engine.example(select.value), select.value);
    select.value = '';
  });
  return engine;
}

// ---- Sending to the board (when dazzon-studio serves the page with one) --------------

const token = new URLSearchParams(location.search).get('token');

async function askServer(path, options = {}) {
  const response = await fetch(path, {
    ...options,
    headers: { 'X-Studio-Token': token, 'Content-Type': 'text/plain; charset=utf-8' },
  });
  const answer = await response.json().catch(() => ({}));
  if (!answer.message && !response.ok) {
    answer.message = `The studio refused it: ${response.status} ${response.statusText}.`;
  }
  return { ok: response.ok, answer };
}

async function offerSending() {
  if (!token || location.protocol === 'file:') return;
  const { ok, answer } = await askServer('api/board');
  if (!ok || !answer.board) return;
  const button = $('send');
  button.hidden = false;
  button.title = `Loads the file onto ${answer.board}`;
  button.addEventListener('click', async () => {
    button.disabled = true;
    $('sent').textContent = `Sending to ${answer.board}...`;
    try {
      const { answer: result } = await askServer('api/send', { method: 'POST', body: editor.value() });
      $('sent').textContent = result.message || 'The studio did not answer.';
    } catch {
      $('sent').textContent = 'The studio does not answer: is dazzon-studio still running?';
    } finally {
      button.disabled = false;
    }
  });
}

// ---- Start ------------------------------------------------------------------------------

async function start() {
  editor.text.addEventListener('input', textChanged);
  editor.text.addEventListener('scroll', () => editor.scrolled());
  $('play').addEventListener('click', () => preview.play());
  $('pause').addEventListener('click', () => preview.pause());
  $('step').addEventListener('click', () => preview.step());
  $('save').addEventListener('click', saveText);
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && e.key === 's') {
      e.preventDefault();
      saveText();
    }
  });
  $('open').addEventListener('click', () => $('open-file').click());
  $('open-file').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (file) openText(await file.text(), file.name);
    e.target.value = '';
  });
  preview.buttons();
  preview.restart();
  const engine = await fillExamples(await Engine.create());
  const kept = localStorage.getItem(storageKeys.text);
  if (kept !== null) openText(kept, localStorage.getItem(storageKeys.name));
  else openText(engine.example(demonstration), demonstration);
  document.body.dataset.ready = 'true';
  offerSending();
}

start().catch((e) => {
  $('status').textContent = location.protocol === 'file:'
    ? 'The studio runs when it is served (dazzon-studio, or any static server), not from a file.'
    : `The studio could not start: ${e.message}`;
  console.error(e);
});
