// The galaxy view's model without a canvas: file kinds, colours, sizes,
// the generator and hash, the layout of a scan, the octree and the demo.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { loadGalaxy, cycle } from './galaxy-support.mjs';

const win = loadGalaxy();
after(() => win.close());
const G = win.GalaxyView;
// Values from the page's realm compared as plain data.
const eq = (a, b, msg) => assert.deepEqual(JSON.parse(JSON.stringify(a ?? null)), b, msg);
const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;

function mapper(random = cycle([0.5])) {
  return new G.DataMapper({ random, now: () => 0 });
}
const byType = (list, type) => list.filter((o) => o.type === type);

test('file kinds, colour texts and sizes to radii', () => {
  for (const [name, group] of [['a.JS', 'code'], ['notes.md', 'docs'], ['x.tar.gz', 'archive'], ['clip.MKV', 'media'],
    ['tool.AppImage', 'executable'], ['Makefile', 'other'], ['a.weird', 'other'], ['', 'other']]) {
    assert.equal(G.getFileType(name), group, name);
  }
  eq(G.parseColor('rgb(255, 0, 51)'), [1, 0, 0.2]);
  eq(G.parseColor('rgba(0,255,0,0.5)'), [0, 1, 0]);
  eq(G.parseColor('colour #ff0000 here'), [1, 0, 0]);
  for (const bad of ['#ff00', 'blue', undefined, null]) eq(G.parseColor(bad), [0.5, 0.5, 0.5]);
  assert.equal(G.hslToHex(0, 1, 0.5), '#ff0000');
  eq(G.typeColor('code', 0), JSON.parse(JSON.stringify(G.parseColor(G.hslToHex(0.618033988749895, 0.7, 0.55)))));
  assert.equal(G.sizeToRadius(0), 1);
  assert.equal(G.sizeToRadius(-5, 9, 58), 9);
  assert.equal(G.sizeToRadius(1e12), 25);
  assert.equal(G.sizeToRadius(5e12, 9, 58, 1e12), 58);
  assert.ok(near(G.sizeToRadius(1e6, 1, 25, 1e12), 1 + Math.pow(1e-6, 0.45) * 24));
});

test('the root label is the scanned folder\'s last name; "/" splits paths, "\\" is a name character', () => {
  for (const [path, label] of [['/home/Ann/Music', 'Music'], ['/home/ann/', 'ann'], ['/', '/'], ['', '?'], ['/data/a\\b', 'a\\b']]) {
    assert.equal(G.driveLabel(path), label, path);
  }
});

test('FNV-1a and the Park-Miller generator give their published values', () => {
  assert.equal(G.fnv1a(''), 0x811c9dc5);
  assert.equal(G.fnv1a('a'), 0xe40c292c);
  assert.equal(G.fnv1a('foobar'), 0xbf9cf968);
  const draw = G.makeRandom(0);
  assert.equal(draw(), 16806 / 2147483646);
  for (let i = 1; i < 9999; i++) draw();
  assert.equal(draw(), (1043618065 - 1) / 2147483646);
  const a = G.randomForPath('/data'), b = G.randomForPath('/data'), c = G.randomForPath('/other');
  const first = [a(), a(), a()];
  eq([b(), b(), b()], first);
  assert.notDeepEqual([c(), c(), c()], first);
});

const file = (path, size) => ({ path, size });

test('eighteen folders give fifteen planets, first met innermost, the largest sum at the largest radius', () => {
  const rows = Array.from({ length: 18 }, (_, i) => file(`/d/f${i}/x.bin`, (i === 4 ? 9e9 : 1e9)));
  const m = mapper();
  m.mapData({ scanPath: '/d' }, { total_files: 50, total_size: 3e10, top_files: rows }, rows);
  const planets = m.planets.filter((p) => p.id.startsWith('planet-'));
  assert.equal(planets.length, 15);
  planets.forEach((p, i) => {
    assert.equal(p.name, 'f' + i);
    assert.equal(p.path, '/d/f' + i);
    const S = i === 4 ? 9e9 : 1e9;
    assert.ok(near(p.orbitRadius, 30 + Math.log10(S) * 6 + 30 * i), p.id);
  });
  assert.equal(planets[4].scale, 58);
  assert.ok(planets[0].scale < 58);
});

test('a filtered-out list makes the folders measured against the total size', () => {
  const rows = [file('/d/a/x', 1e9)];
  const m = mapper();
  m.mapData({}, { total_files: 5, total_size: 1e12, top_files: rows }, []);
  assert.equal(m.maxRefSize, 1e12);
  assert.equal(byType(m.galaxyObjects, 'planet').length, 1);
  assert.ok(near(m.planets[0].scale, G.sizeToRadius(1e9, 9, 58, 1e12)));
  assert.equal(byType(m.galaxyObjects, 'diamond').length, 0);
});

test('a hundred top files lie on the spiral between about 84 and 411 units', () => {
  const rows = Array.from({ length: 100 }, (_, i) => file(`/d/f${i}.txt`, 1e6 * (100 - i)));
  for (const r of [0, 0.999]) {
    const m = mapper(cycle([r]));
    m.mapData({}, { total_files: 100, total_size: 1e9, top_files: rows }, rows);
    const files = m.planets.filter((p) => p.id.startsWith('file-planet-'));
    assert.equal(files.length, 100);
    for (const p of files) assert.ok(p.orbitRadius >= 84 && p.orbitRadius <= 411.2, String(p.orbitRadius));
  }
});

test('cluster star, dust clouds, comets, diamond and satellites follow the counts', () => {
  const rows = [file('/d/big.iso', 5e9), file('/d/b.txt', 1e9)];
  const cases = [[250000, true, 10], [100001, true, 10], [100000, false, 10], [4999, false, 0], [99, false, 0]];
  for (const [files, cluster, clouds] of cases) {
    const m = mapper();
    const scene = m.mapData({}, { total_files: files, total_size: 1e10, top_files: rows }, rows);
    const star = scene.find((o) => o.id === 'star-cluster');
    assert.equal(!!star, cluster, String(files));
    if (star) eq(star.position, [80, 10, 40]);
    assert.equal(byType(scene, 'particleCloud').length, Math.min(clouds, Math.floor(files / 5000)), String(files));
    assert.equal(byType(scene, 'comet').length, 2);
    assert.equal(byType(scene, 'satellite').length, 3);
    assert.equal(scene.find((o) => o.type === 'diamond').name, 'big.iso');
  }
  const plain = mapper().mapData(null, { total_files: 10, total_size: 10, top_files: [] }, []);
  eq(plain.map((o) => o.type), ['star', 'planet', 'planet', 'planet', 'planet', 'planet']);
  assert.equal(plain[0].name, '?');
  assert.equal(plain[0].path, undefined);
});

test('a kind makes a nebula at 11 of 100 files, not at 10', () => {
  for (const [zips, expected] of [[10, false], [11, true]]) {
    const rows = Array.from({ length: 100 }, (_, i) => file(i < zips ? `/d/${i}.zip` : `/d/${i}.txt`, 1000));
    const scene = mapper().mapData({}, { total_files: 100, total_size: 1e5, top_files: rows }, rows);
    assert.equal(scene.some((o) => o.type === 'nebula' && o.dominantType === 'archive'), expected, String(zips));
  }
});

test('black holes come from folders of the statistics above the threshold, at most three', () => {
  const rows = [1, 2, 3, 4].map((i) => file(`/v/huge${i}/disk.img`, 6e10)).concat(file('/v/small/a', 1));
  const scene = mapper().mapData({}, { total_files: 9, total_size: 3e11, top_files: rows }, []);
  const holes = byType(scene, 'blackHole');
  eq(holes.map((h) => h.path), ['/v/huge1', '/v/huge2', '/v/huge3']);
  assert.equal(holes[0].name, 'huge1');
});

test('a row without a path fails the mapping; bare texts are paths; missing sizes count 0', () => {
  assert.throws(() => mapper().mapData({}, { total_files: 1, total_size: 1, top_files: [{ size: 5 }] }, []));
  const scene = mapper().mapData({}, { total_files: 1, total_size: 1, top_files: ['/d/a.txt'] }, ['/d/a.txt', { path: '/d/b' }]);
  assert.equal(scene.find((o) => o.id === 'file-planet-0').path, '/d/a.txt');
  assert.equal(scene.find((o) => o.id === 'file-planet-1').data.size, 0);
});

test('orbit lines go to the eight largest planets', () => {
  const rows = Array.from({ length: 12 }, (_, i) => file(`/d/f${i}/x`, 1e9 * (i + 1)));
  const m = mapper();
  m.mapData({}, { total_files: 12, total_size: 1e11, top_files: rows }, []);
  const sorted = m.planets.slice().sort((a, b) => b.scale - a.scale);
  sorted.forEach((p, i) => assert.equal(p.showOrbit, i < 8));
});

test('the octree splits past eight bodies and answers box, radius and plane queries', () => {
  const index = new G.SpatialIndex(100);
  const bodies = [];
  for (let i = 0; i < 40; i++) bodies.push({ id: i, position: [(i % 10) * 10 - 45, Math.floor(i / 10) * 10 - 15, 0] });
  bodies.push({ id: 'far', position: [5000, 5000, 5000] });
  for (const b of bodies) index.insert(b);
  assert.equal(index.getStats().objects, 41);
  assert.ok(index.getStats().nodes > 9);
  const inBox = index.queryBox([-50, -20, -1], [-30, -10, 1]).map((b) => b.id);
  assert.ok(inBox.includes(0) && inBox.includes(1));
  const round = index.queryRadius([-45, -15, 0], 10.5).map((b) => b.id).sort();
  eq(round, [0, 1, 10]);
  // A body outside the cube sits in the nearest octant's leaf.
  assert.ok(index.queryBox([90, 90, 90], [100, 100, 100]).some((b) => b.id === 'far'));
  const right = index.queryFrustum([[1, 0, 0, -60]]);
  assert.ok(right.every((b) => b.position[0] > 0 || b.id === 'far'));
  index.clear();
  eq(index.getStats(), { objects: 0, nodes: 1 });
});

test('the demo scene is the same forty bodies every time', () => {
  const golden = [["demo-star","star",20,0],["demo-p0","planet",17.692,77.751],["demo-m0-0","moon",3.837,91.751],["demo-p1","planet",7.838,127.23],["demo-m1-0","moon",2.44,141.23],["demo-m1-1","moon",3.201,141.23],["demo-m1-2","moon",2.225,141.23],["demo-p2","planet",8.208,168.702],["demo-m2-0","moon",4.685,182.702],["demo-m2-1","moon",3.6,182.702],["demo-p3","planet",7.55,210.069],["demo-m3-0","moon",4.423,224.069],["demo-m3-1","moon",4.094,224.069],["demo-m3-2","moon",2.223,224.069],["demo-p4","planet",18.799,260.764],["demo-m4-0","moon",4.676,274.764],["demo-m4-1","moon",3.328,274.764],["demo-m4-2","moon",4.258,274.764],["demo-p5","planet",7.847,310.138],["demo-m5-0","moon",4.926,324.138],["demo-m5-1","moon",2.375,324.138],["demo-m5-2","moon",4.62,324.138],["demo-p6","planet",16.981,358.145],["demo-m6-0","moon",2.873,372.145],["demo-m6-1","moon",2.217,372.145],["demo-m6-2","moon",4.825,372.145],["demo-p7","planet",12.816,392.068],["demo-m7-0","moon",2.889,406.068],["demo-p8","planet",8.413,440.369],["demo-m8-0","moon",2.293,454.369],["demo-m8-1","moon",3.305,454.369],["demo-m8-2","moon",4.712,454.369],["demo-bh","blackHole",13,560],["demo-neb0","nebula",150,-420],["demo-neb1","nebula",175,300],["demo-neb2","nebula",120,-180],["demo-dup","diamond",9,150],["demo-comet0","comet",3.4,-500],["demo-comet1","comet",3.4,400],["demo-sat","satellite",2.6,96]];
  const demo = G.buildDemoScene(0);
  eq(demo.map((o) => [o.id, o.type, +o.scale.toFixed(3), +o.position[0].toFixed(3)]), golden);
  const moon = demo.find((o) => o.id === 'demo-m1-0');
  const planet = demo.find((o) => o.id === 'demo-p1');
  assert.equal(moon.parentPosition, planet.position);
  assert.ok(demo.every((o) => o.active));
});
