// Opening and saving .CA and .CAS files: the browser's file picker in, a
// download out. Files cross into the module as one character per byte, so
// the laboratory reads and writes exactly the bytes of the file.

export function bytesToText(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return text;
}

export function textToBytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
  return bytes;
}

// Whether a file name is an experiment (.CAS) rather than a single CA (.CA).
export function isExperiment(name) { return /\.cas$/i.test(name); }

export async function readPicked(file) {
  return bytesToText(new Uint8Array(await file.arrayBuffer()));
}

export async function fetchText(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
  return bytesToText(new Uint8Array(await response.arrayBuffer()));
}

// `what`: a file's text (one character per byte) or a Blob.
export function download(name, what) {
  const blob = what instanceof Blob ? what : new Blob([textToBytes(what)], { type: 'text/plain' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
