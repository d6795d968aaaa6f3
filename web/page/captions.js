// The captions over the tiles, laid out as the desktop's overlay lays them:
// 10 px white text on a dark box at each tile's top left, only the lines the
// tile has room for, clipped to the tile.

const FONT = '10px sans-serif';

export function drawCaptions(g, tiles) {
  g.save();
  g.font = FONT;
  g.textBaseline = 'alphabetic';
  const probe = g.measureText('Hg');
  const ascent = Math.ceil(probe.fontBoundingBoxAscent);
  const line = ascent + Math.ceil(probe.fontBoundingBoxDescent);
  for (const { box: [left, top, right, bottom], lines } of tiles) {
    const width = right - left + 1;
    const height = bottom - top + 1;
    if (width < 8 || height < line) continue;
    const shown = Math.min(lines.length, Math.floor((height - 4) / line));
    if (shown <= 0) continue;
    const textWidth = Math.max(...lines.map((text) => Math.ceil(g.measureText(text).width)));
    g.save();
    g.beginPath();
    g.rect(left, top, width, height);
    g.clip();
    g.fillStyle = 'rgba(0, 0, 0, 0.667)';
    g.fillRect(left + 2, top + 2, Math.min(textWidth + 6, width - 4), shown * line + 2);
    g.fillStyle = '#fff';
    for (let k = 0; k < shown; ++k) g.fillText(lines[k], left + 5, top + 3 + k * line + ascent);
    g.restore();
  }
  g.restore();
}
