// The four panels as HTML: built from PANELS, kept in step with the panel
// logic's view after every action and every refresh, and reporting what the
// user does back as the commands a desktop control sends.

import { PANELS, NOTIFY } from './controls.js';

const byPanel = new Map();  // panel id -> { element, controls: Map(id -> element(s)) }

function controlId(panel, id) { return `p${panel}-${id}`; }

function makeButton(text, label) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = text;
  if (label) b.setAttribute('aria-label', label);
  return b;
}

function buildControl(lab, panel, c, controls, onAction) {
  const wrap = document.createElement('div');
  wrap.className = `control ${c.kind}`;
  const send = (id, notify) => { lab.panelCommand(panel.id, id, notify); onAction(); };
  switch (c.kind) {
    case 'button': {
      const b = makeButton(c.label);
      b.id = controlId(panel.id, c.id);
      b.addEventListener('click', () => send(c.id, NOTIFY.clicked));
      controls.set(c.id, b);
      wrap.append(b);
      break;
    }
    case 'radio':
    case 'check': {
      const input = document.createElement('input');
      input.type = c.kind === 'radio' ? 'radio' : 'checkbox';
      input.id = controlId(panel.id, c.id);
      if (c.kind === 'radio') input.name = `p${panel.id}-group-${c.group}`;
      const label = document.createElement('label');
      label.htmlFor = input.id;
      label.textContent = c.label;
      input.addEventListener('change', () => {
        // As a desktop button does, the control changes itself first.
        if (c.kind === 'radio') {
          for (const other of c.siblings) lab.panelSetChecked(panel.id, other, other === c.id);
        } else {
          lab.panelSetChecked(panel.id, c.id, input.checked);
        }
        send(c.id, NOTIFY.clicked);
      });
      controls.set(c.id, input);
      wrap.append(input, label);
      break;
    }
    case 'list': {
      const label = document.createElement('label');
      const select = document.createElement('select');
      select.id = controlId(panel.id, c.id);
      label.htmlFor = select.id;
      label.textContent = c.label;
      select.addEventListener('change', () => {
        lab.panelChoose(panel.id, c.id, select.selectedIndex);
        onAction();
      });
      controls.set(c.id, select);
      wrap.append(label, select);
      break;
    }
    case 'edit': {
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.type = 'text';
      input.inputMode = 'decimal';
      input.id = controlId(panel.id, c.id);
      label.htmlFor = input.id;
      label.textContent = c.label;
      input.addEventListener('input', () => {
        lab.panelSetText(panel.id, c.id, input.value);
        send(c.id, NOTIFY.editChange);
      });
      controls.set(c.id, input);
      wrap.append(label, input);
      break;
    }
    case 'step': {
      const minus = makeButton('-', `${c.name} down`);
      const plus = makeButton('+', `${c.name} up`);
      const value = document.createElement('output');
      minus.id = controlId(panel.id, c.minus);
      plus.id = controlId(panel.id, c.plus);
      value.id = controlId(panel.id, c.text);
      value.setAttribute('aria-live', 'polite');
      minus.addEventListener('click', () => send(c.minus, NOTIFY.clicked));
      plus.addEventListener('click', () => send(c.plus, NOTIFY.clicked));
      controls.set(c.minus, minus);
      controls.set(c.plus, plus);
      controls.set(c.text, value);
      wrap.append(minus, value, plus);
      break;
    }
    case 'charts': {
      const box = document.createElement('div');
      box.id = `p${panel.id}-charts`;
      box.className = 'charts';
      box.setAttribute('aria-label', c.label);
      wrap.append(box);
      break;
    }
    case 'picture': {
      const canvas = document.createElement('canvas');
      canvas.id = controlId(panel.id, c.id);
      canvas.width = 300;
      canvas.height = 300;
      canvas.setAttribute('role', 'img');
      canvas.setAttribute('aria-label', c.label);
      controls.set(c.id, canvas);
      wrap.append(canvas);
      break;
    }
  }
  return wrap;
}

// The parameter rows named in PANELS, as "-" value "+" controls from the
// parameter table's rows (`rows`: {cas: [...], breeding: [...]}).
function expandRows(controls, rows) {
  const out = [];
  for (const c of controls) {
    if (c.kind !== 'rows') {
      out.push(c);
      continue;
    }
    const table = rows[c.table];
    const chosen = c.key ? table.filter((r) => r.key === c.key) : table.slice(c.first, c.last + 1);
    if (!chosen.length) throw new Error(`no parameter row ${c.key ?? c.first} in the table`);
    for (const r of chosen) {
      const name = r.chain_label === r.label ? r.label : `${r.label} or ${r.chain_label}`;
      out.push({ kind: 'step', minus: r.minus, text: r.text, plus: r.plus, name });
    }
  }
  return out;
}

// Builds every panel into `container`; `onAction` runs after each user action;
// `rows` are the parameter table's "+"/"-" rows.
export function buildPanels(lab, container, onAction, rows) {
  for (const panel of PANELS) {
    const details = document.createElement('details');
    details.className = 'panel';
    details.open = true;
    details.id = `panel-${panel.id}`;
    const summary = document.createElement('summary');
    summary.textContent = panel.title;
    details.append(summary);
    const controls = new Map();
    panel.boxes.forEach((box, b) => {
      const fieldset = document.createElement('fieldset');
      if (box.title) {
        const legend = document.createElement('legend');
        legend.textContent = box.title;
        fieldset.append(legend);
      }
      const radios = box.controls.filter((c) => c.kind === 'radio').map((c) => c.id);
      for (const c of expandRows(box.controls, rows)) {
        const control = c.kind === 'radio' ? { ...c, group: b, siblings: radios } : c;
        fieldset.append(buildControl(lab, panel, control, controls, onAction));
      }
      details.append(fieldset);
    });
    details.addEventListener('toggle', () => {
      if (details.open) { lab.panelOpen(panel.id); onAction(); }
    });
    container.append(details);
    byPanel.set(panel.id, { element: details, controls });
  }
  syncPanels(lab);
}

function drawPicture(canvas, picture) {
  const g = canvas.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  g.strokeStyle = '#000';
  g.beginPath();
  for (const [x1, y1, x2, y2] of picture.lines) {
    g.moveTo(x1 + 0.5, y1 + 0.5);
    g.lineTo(x2 + 0.5, y2 + 0.5);
  }
  g.stroke();
  g.fillStyle = '#000';
  g.font = '11px monospace';
  g.textBaseline = 'top';
  for (const [x, y, text] of picture.texts) g.fillText(text, x, y);
}

// Copies what the panel logic set into the HTML controls.
export function syncPanels(lab) {
  for (const [panelId, { element, controls }] of byPanel) {
    const state = JSON.parse(lab.panelJson(panelId));
    if (state.closed && element.open) element.open = false;
    for (const [id, el] of controls) {
      const s = state.controls[id];
      if (el.tagName === 'CANVAS') {
        drawPicture(el, state.picture);
        continue;
      }
      if (!s) continue;
      if (el.tagName === 'SELECT') {
        if (el.options.length !== s.items.length ||
            s.items.some((t, i) => el.options[i].text !== t)) {
          el.replaceChildren(...s.items.map((t) => new Option(t)));
        }
        el.selectedIndex = s.selection;
      } else if (el.tagName === 'OUTPUT') {
        el.value = s.text;
      } else if (el.type === 'text') {
        if (el.value !== s.text && document.activeElement !== el) el.value = s.text;
      } else if (el.type === 'radio' || el.type === 'checkbox') {
        el.checked = s.checked;
      }
      if (el.tagName === 'OUTPUT') el.classList.toggle('off', !s.enabled);
      else el.disabled = !s.enabled;
    }
  }
}
