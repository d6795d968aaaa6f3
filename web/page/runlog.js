// The log of a run: every action of the menu, the panels, the mouse and the
// files since the start, each with the tick it was taken at, so that a link
// holding the start's options and the log reproduces the run exactly.
//
// In the address: ?log=ENTRY~ENTRY~..., each entry TICK.CODE[.ARG]...; a
// number is written in decimal, a text percent-encoded (with '.' and '~'),
// so the log is one URL-safe word.

// The laboratory's methods that change the run, by their code in the log,
// with the kinds of their arguments: n a whole number, s a text.
export const ACTIONS = {
  r: ['randomize', ''], k: ['clear', ''], m: ['setCursorMode', 'n'], p: ['press', 'nnn'],
  f: ['pressFocus', 'n'], v: ['moveFocus', 'nn'], R: ['setRule', 's'], 1: ['oneCell', ''],
  c: ['panelCommand', 'nnn'], t: ['panelSetText', 'nns'], b: ['panelSetChecked', 'nnn'],
  h: ['panelChoose', 'nnn'], w: ['panelOpen', 'n'], a: ['analysisClick', 'n'],
  // A file opened: its name, 1 for an experiment (else a single CA), and 1
  // when it was one of the page's examples (else the user's, uploaded).
  o: ['open', 'snn'],
};
const CODES = Object.fromEntries(Object.entries(ACTIONS).map(([code, [name]]) => [name, code]));

const encodeText = (text) => encodeURIComponent(text).replace(/\./g, '%2E').replace(/~/g, '%7E');

export function encodeLog(entries) {
  return entries.map(([tick, code, ...args]) => [tick, code, ...args.map((a) =>
    typeof a === 'string' ? encodeText(a) : String(Number(a)))].join('.')).join('~');
}

// [[tick, code, ...args]], or throws an Error saying which entry is wrong.
export function decodeLog(text) {
  if (text === '') return [];
  let last = 0;
  return text.split('~').map((word, i) => {
    const [tick, code, ...fields] = word.split('.');
    const where = `?log entry ${i + 1} ('${word}')`;
    if (!/^\d{1,13}$/.test(tick) || Number(tick) < last) {
      throw new Error(`${where}: the tick must be a whole number, no smaller than the last entry's`);
    }
    last = Number(tick);
    const action = ACTIONS[code];
    if (!action) throw new Error(`${where}: '${code}' is no action`);
    const kinds = action[1];
    if (fields.length !== kinds.length) {
      throw new Error(`${where}: ${action[0]} takes ${kinds.length} values, not ${fields.length}`);
    }
    const args = fields.map((f, k) => {
      if (kinds[k] === 's') {
        try { return decodeURIComponent(f); } catch { throw new Error(`${where}: a text is not percent-encoded`); }
      }
      if (!/^-?\d{1,6}$/.test(f)) throw new Error(`${where}: '${f}' is not a whole number`);
      return Number(f);
    });
    return [last, code, ...args];
  });
}

// `lab` with its run-changing methods recorded into `entries` as they are
// called; everything else passes through.
export function recorded(lab, entries) {
  return new Proxy(lab, {
    get(target, name) {
      const value = target[name];
      if (typeof value !== 'function') return value;
      const code = CODES[name];
      if (!code || code === 'o') return value.bind(target);
      return (...args) => {
        entries.push([target.ticks(), code, ...args.map((a) => (typeof a === 'boolean' ? Number(a) : a))]);
        return value.apply(target, args);
      };
    },
  });
}
