// The page: starts the laboratory with the address's options, runs the
// tick at the chosen speed and draws the window onto the canvas once per
// display frame, and wires the menu bar, the mouse or finger and the files.
//
// Address options, as the headless runner's: ?rng=classic|philox (the
// random source, classic by default), ?seed=N (1 to 65535 with classic, to
// 2^63 - 1 with philox), ?size=WxH (the canvas, default 640x480),
// ?experiment=NAME (a .CAS served beside the page) and ?ticks=N (run N
// ticks at full speed, then pause).
// window.tivraDone turns true when those ticks are done (at once without
// ?ticks); window.tivraState() returns the runner's --state text.

import createTivra from './tivra.js';
import { CURSOR_MODES, SPEEDS, DEFAULT_SPEED, EXAMPLES } from './controls.js';
import { buildPanels, syncPanels } from './panels.js';
import { bytesToText, download, fetchText, isExperiment, readPicked, textToBytes } from './files.js';

window.tivraDone = false;

const $ = (id) => document.getElementById(id);

// Texts cross into the module one character per byte: as UTF-8 there, so
// whatever the address holds comes back intact in a message.
const toModule = (text) => bytesToText(new TextEncoder().encode(text));
const fromModule = (text) => new TextDecoder().decode(textToBytes(text));

// The random source and the seed are read and checked by the laboratory
// itself, as the other front ends do: the texts go over whole (a seed may
// exceed what a JavaScript number holds exactly).
function parseOptions(search, Module) {
  const q = new URLSearchParams(search);
  const options = { seed: '', rng: '', width: 640, height: 480, experiment: '', ticks: -1, errors: [] };
  if (q.has('rng')) {
    const refused = fromModule(Module.rngRefusal(toModule(q.get('rng'))));
    if (refused) options.errors.push(refused);
    else options.rng = q.get('rng');
  }
  if (q.has('seed')) {
    const refused = fromModule(Module.seedRefusal(toModule(q.get('seed')), options.rng));
    if (refused) options.errors.push(refused);
    else options.seed = q.get('seed');
  }
  if (q.has('size')) {
    const m = /^(\d{1,5})x(\d{1,5})$/.exec(q.get('size'));
    if (m && Number(m[1]) >= 1 && Number(m[2]) >= 1 && Number(m[1]) <= 8192 && Number(m[2]) <= 8192) {
      options.width = Number(m[1]);
      options.height = Number(m[2]);
    } else {
      options.errors.push(`?size must be WxH in pixels (1 to 8192 each), not "${q.get('size')}".`);
    }
  }
  if (q.has('experiment')) options.experiment = q.get('experiment');
  if (q.has('ticks')) {
    const n = Number(q.get('ticks'));
    if (Number.isInteger(n) && n >= 0) options.ticks = n;
    else options.errors.push(`?ticks must be a whole number, not "${q.get('ticks')}".`);
  }
  return options;
}

// Message boxes, one at a time: the next shows when the last is answered.
const waiting = [];
function showNext() {
  const box = $('message');
  if (box.open || !waiting.length) return;
  const m = waiting.shift();
  $('message-caption').textContent = m.caption;
  $('message-text').textContent = m.text;
  box.showModal();
}
function showMessages(list) {
  waiting.push(...list);
  showNext();
}

async function main() {
  const Module = await createTivra();
  const options = parseOptions(location.search, Module);
  const lab = new Module.Lab(options.seed, options.rng, options.width, options.height);
  const canvas = $('window');
  canvas.width = options.width;
  canvas.height = options.height;
  canvas.style.aspectRatio = `${options.width} / ${options.height}`;
  const g = canvas.getContext('2d', { alpha: false });
  const image = g.createImageData(options.width, options.height);
  let speed = DEFAULT_SPEED;
  let owed = 0;  // rows due at a paced speed, carried from frame to frame
  let lastFrame = performance.now();
  let target = options.ticks;  // ticks to run at full speed before pausing

  const draw = () => {
    if (!lab.updateFrame()) return;
    image.data.set(lab.frame());
    g.putImageData(image, 0, 0);
  };
  const source = lab.rng() === 'classic' ? '' : ` (${lab.rng()})`;
  const status = () => {
    $('pause').setAttribute('aria-pressed', String(lab.paused()));
    $('pause').textContent = lab.paused() ? 'Run' : 'Pause';
    $('step').disabled = !lab.paused();
    $('status').textContent =
      `${lab.paused() ? 'Paused · ' : ''}seed ${lab.seed()}${source} · ${lab.ticks()} ticks · ${lab.shownCAs()} CAs`;
  };
  const afterAction = () => {
    showMessages(JSON.parse(lab.takeMessages()));
    syncPanels(lab);
    draw();
    status();
  };

  window.tivraState = () => lab.stateJson();
  window.tivraLab = lab;

  // --- the menu bar -----------------------------------------------------
  $('pause').addEventListener('click', () => { lab.setPaused(!lab.paused()); target = -1; afterAction(); });
  $('step').addEventListener('click', () => { lab.step(); afterAction(); });
  $('clear').addEventListener('click', () => { lab.clear(); afterAction(); });
  $('randomize').addEventListener('click', () => { lab.randomize(); afterAction(); });
  const speedList = $('speed');
  for (const [rate, text] of SPEEDS) speedList.append(new Option(text, String(rate), false, rate === DEFAULT_SPEED));
  speedList.addEventListener('change', () => { speed = Number(speedList.value); owed = 0; });
  const cursorList = $('cursor');
  for (const [mode, text] of CURSOR_MODES) cursorList.append(new Option(text, String(mode)));
  cursorList.addEventListener('change', () => lab.setCursorMode(Number(cursorList.value)));
  const exampleList = $('example');
  for (const [file, text] of EXAMPLES) exampleList.append(new Option(text, file));
  exampleList.addEventListener('change', async () => {
    if (!exampleList.value) return;
    lab.open(await fetchText(exampleList.value), true);
    exampleList.value = '';
    afterAction();
  });
  $('open-file').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    if (!file) return;
    lab.open(await readPicked(file), isExperiment(file.name));
    event.target.value = '';
    afterAction();
  });
  $('save-experiment').addEventListener('click', () => {
    const text = lab.save(true);
    afterAction();
    if (text) download('experiment.CAS', text);
  });
  $('save-ca').addEventListener('click', () => {
    const text = lab.save(false);
    afterAction();
    if (text) download('focus.CA', text);
  });
  $('message-ok').addEventListener('click', () => $('message').close());
  $('message').addEventListener('close', showNext);
  document.addEventListener('keydown', (event) => {
    const typing = ['INPUT', 'SELECT', 'TEXTAREA', 'BUTTON'].includes(document.activeElement.tagName);
    if ((event.code === 'Space' || event.key === ' ') && !typing) {
      event.preventDefault();
      $('pause').click();
    }
  });

  // --- the mouse or a finger: pick and zoom ---------------------------------
  let longPress = null;
  const clientPoint = (event) => {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((event.clientX - r.left) * canvas.width / r.width),
      Math.floor((event.clientY - r.top) * canvas.height / r.height)];
  };
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('pointerdown', (event) => {
    const [x, y] = clientPoint(event);
    if (event.pointerType === 'touch') {
      // A finger held still for half a second is the right button.
      longPress = { x, y, timer: setTimeout(() => { longPress = null; lab.press(x, y, 2); afterAction(); }, 500) };
      return;
    }
    lab.press(x, y, event.button === 2 ? 2 : 0);
    afterAction();
  });
  const endTouch = (cancel) => () => {
    if (!longPress) return;
    clearTimeout(longPress.timer);
    if (!cancel) { lab.press(longPress.x, longPress.y, 0); afterAction(); }
    longPress = null;
  };
  canvas.addEventListener('pointerup', endTouch(false));
  canvas.addEventListener('pointercancel', endTouch(true));
  canvas.addEventListener('keydown', (event) => {
    // The mouse from the keyboard: arrows move the focus, Enter presses the
    // left button on it (zoom), Escape the right one (back to the tiles).
    const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (event.key in moves) lab.moveFocus(...moves[event.key]);
    else if (event.key === 'Enter') lab.pressFocus(0);
    else if (event.key === 'Escape') lab.pressFocus(2);
    else return;
    event.preventDefault();
    afterAction();
  });

  buildPanels(lab, $('panels'), afterAction, JSON.parse(Module.parameterRows()));

  if (options.errors.length) {
    showMessages(options.errors.map((text) => ({ caption: 'Address', text })));
  }
  if (options.experiment) {
    try {
      lab.open(await fetchText(options.experiment), true);
    } catch (error) {
      showMessages([{ caption: 'Open Experiment', text: String(error.message) }]);
    }
  }
  afterAction();

  // --- the loop: ticks, then one picture per display frame ------------------
  const frame = (now) => {
    const dt = Math.min(now - lastFrame, 250);
    lastFrame = now;
    if (target >= 0) {
      const end = performance.now() + 30;
      while (lab.ticks() < target && !lab.paused() && performance.now() < end) {
        lab.tick(Math.min(16, target - lab.ticks()));
      }
      if (lab.ticks() >= target || lab.paused()) {
        lab.setPaused(true);
        target = -1;
        afterAction();
        window.tivraDone = true;
      }
    } else if (!lab.paused() && !$('message').open) {
      // As on the desktop, the population waits while a message box is up.
      if (speed === 0) {
        // Leaves room in a 60 Hz frame for the copy onto the canvas (about 3 ms
        // at 1280x720) and the panels.
        const end = performance.now() + 10;
        while (performance.now() < end) lab.tick(4);
      } else {
        owed += speed * dt / 1000;
        const rows = Math.floor(owed);
        owed -= rows;
        lab.tick(rows);
      }
    }
    showMessages(JSON.parse(lab.takeMessages()));
    syncPanelsThrottled(now);
    draw();
    status();
    requestAnimationFrame(frame);
  };
  let lastSync = 0;
  const syncPanelsThrottled = (now) => {
    if (now - lastSync > 250) { syncPanels(lab); lastSync = now; }
  };
  if (target < 0) window.tivraDone = true;
  requestAnimationFrame(frame);
}

main().catch((error) => {
  $('status').textContent = `The laboratory could not start: ${error}`;
});
