// The progress card's speed chart: bars and a line of the throughput samples
// with the latest speed in the middle and the peak in the corner.
import { fmtSpeed, fmtDecimal, fmtCount, canvasShadowBlur } from '../lib/format.js';
import { speedColour } from './progress.js';

const MB = 1048576;

// The chart's scale label for a speed in bytes per second: whole MB/s above
// one, else one decimal, in the page's language.
export function chartScaleText(bps) {
  return fmtDecimal(bps / MB, bps > MB ? 0 : 1) + ' MB/s';
}

export function chartPoints(samples, width, H) {
  const n = samples.length;
  const m = Math.max(...samples.map((s) => s.bps)) || 1;
  const innerW = width - 8;
  const innerH = H - 8;
  const step = innerW / Math.max(n - 1, 1);
  return {
    m, step,
    points: samples.map((s, i) => ({ x: 4 + i * step, y: 4 + innerH - (s.bps / m) * innerH, ratio: s.bps / m })),
  };
}

export function drawSpeedChart(canvas, samples) {
  if (!canvas || samples.length < 2) return;
  canvas.width = canvas.clientWidth || canvas.width;
  // A canvas without a 2-D context (jsdom) draws nothing.
  const ctx = typeof canvas.getContext === 'function' ? canvas.getContext('2d') : null;
  if (!ctx) return;
  const width = canvas.width;
  const H = canvas.height;
  const { m, step, points } = chartPoints(samples, width, H);
  ctx.clearRect(0, 0, width, H);
  ctx.font = '8px monospace';
  ctx.fillStyle = 'rgba(255,255,255,0.3)';
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  ctx.fillText(chartScaleText(m), width - 4, 6);
  ctx.fillText(fmtDecimal(0, 0) + ' MB/s', width - 4, H - 6);
  ctx.globalAlpha = 0.15;
  for (const p of points) {
    ctx.fillStyle = speedColour(p.ratio);
    ctx.fillRect(p.x - step / 2, p.y, step, H - 4 - p.y);
  }
  ctx.globalAlpha = 1;
  ctx.save();
  ctx.shadowColor = 'rgba(0,0,0,0.4)';
  ctx.shadowBlur = canvasShadowBlur(3);
  ctx.lineWidth = 3;
  ctx.lineJoin = 'round';
  for (let i = 0; i + 1 < points.length; i++) {
    ctx.strokeStyle = speedColour((points[i].ratio + points[i + 1].ratio) / 2);
    ctx.beginPath();
    ctx.moveTo(points[i].x, points[i].y);
    ctx.lineTo(points[i + 1].x, points[i + 1].y);
    ctx.stroke();
  }
  ctx.restore();
  const last = samples[samples.length - 1];
  const mbs = last.bps / MB;
  ctx.save();
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.shadowColor = 'rgba(0,0,0,0.7)';
  ctx.shadowBlur = canvasShadowBlur(6);
  ctx.fillStyle = mbs > 100 ? '#3fb950' : mbs > 30 ? '#d29922' : '#e6edf3';
  ctx.font = 'bold 28px monospace';
  ctx.fillText(fmtSpeed(last.bps), width / 2, H / 2 - 8);
  ctx.fillStyle = '#e6edf3';
  ctx.shadowBlur = canvasShadowBlur(3);
  ctx.font = 'bold 11px monospace';
  ctx.fillText(fmtCount(Math.round(last.fps)) + ' files/sec', width / 2, H / 2 + 18);
  ctx.restore();
  ctx.font = '10px monospace';
  ctx.fillStyle = '#f85149';
  ctx.textAlign = 'right';
  ctx.textBaseline = 'top';
  ctx.fillText('peak ' + fmtSpeed(m), width - 4, 4);
}
