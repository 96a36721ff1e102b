#!/usr/bin/env node
// Writes the map files of data/maps/: "usa.cur" (the states of the places tree) and one file per
// state (its Craigslist sites as regions), each made of
//   the visible picture (BMP), the locations layer (BMP, every location in its own key colour),
//   the property lines (parent_map, id, range, hint, map).
// Boundaries: U.S. Census Bureau cartographic boundaries, 2017, as packaged by us-atlas; the sites
// and their coordinates: data/reference/Places.cur (made from the ZIP table). A state's counties go
// to the site nearest to their centre; a site that wins no county is drawn as a small disc at its
// city. Both pictures are 8-bit run-length encoded BMPs, so the files stay small.
// Run by hand, never by the build (see data/README.md):
//   cd scripts/mapdata && npm ci && node make-maps.mjs
import fs from 'fs';
import path from 'path';
import { createRequire } from 'module';
import { fileURLToPath } from 'url';
import * as d3 from 'd3-geo';

const require = createRequire(import.meta.url);
const topojson = require('topojson-client');
const atlas = require('us-atlas/counties-10m.json');

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.join(HERE, '..', '..');
const PLACES = path.join(ROOT, 'data', 'reference', 'Places.cur');
const OUTPUT = path.join(ROOT, 'data', 'maps');

const WIDTH = 600;
const HEIGHT = 310;
const MARGIN = 8;

// Visible picture palette: sea (the map window's sky blue), borders, land colours, city dots.
const SEA = [166, 202, 240];
const BORDER = [84, 84, 84];
const LANDS = [
    [246, 235, 196],
    [208, 232, 190],
    [243, 212, 190],
    [225, 214, 240],
    [250, 246, 170],
    [196, 226, 226],
];
const CITY = [150, 30, 30];
const PALETTE = [SEA, BORDER, ...LANDS, CITY];
const LAND_INDEX = 2;
const CITY_INDEX = 2 + LANDS.length;

// ---- Places.cur: states (children of the United States) and their sites

function decodeXml(text) {
    return text
        .replace(/&quot;/g, '"')
        .replace(/&apos;/g, "'")
        .replace(/&lt;/g, '<')
        .replace(/&gt;/g, '>')
        .replace(/&amp;/g, '&');
}

function readPlaces() {
    const text = fs.readFileSync(PLACES, 'utf8');
    const pattern = /<place id="(\d+)" parent_id="(\d+)" name="([^"]*)"([^>]*)>/g;
    const places = new Map();
    for (const match of text.matchAll(pattern)) {
        const attributes = match[4];
        const lat = /lat="([^"]*)"/.exec(attributes);
        const lon = /long="([^"]*)"/.exec(attributes);
        places.set(Number(match[1]), {
            id: Number(match[1]),
            parent: Number(match[2]),
            name: decodeXml(match[3]),
            lat: lat ? Number(lat[1]) : null,
            lon: lon ? Number(lon[1]) : null,
        });
    }
    const states = [...places.values()].filter((p) => p.parent === 1);
    for (const state of states) {
        state.sites = [...places.values()].filter((p) => p.parent === state.id && p.lat !== null);
    }
    return states;
}

function fileNameOf(stateName) {
    return stateName.toLowerCase().replace(/[^a-z0-9]+/g, '-') + '.cur';
}

// ---- Rasterising: rings of projected points filled with the even-odd rule at pixel centres

class Raster {
    constructor(width, height) {
        this.width = width;
        this.height = height;
        this.labels = new Uint16Array(width * height);
    }
    get(x, y) {
        return this.labels[y * this.width + x];
    }
    set(x, y, label) {
        this.labels[y * this.width + x] = label;
    }
    fillRings(rings, label, onlyWhere = null) {
        const edges = [];
        let top = Infinity;
        let bottom = -Infinity;
        for (const ring of rings) {
            for (let i = 0; i < ring.length; ++i) {
                const a = ring[i];
                const b = ring[(i + 1) % ring.length];
                if (a[1] === b[1]) continue;
                edges.push([a[0], a[1], b[0], b[1]]);
                top = Math.min(top, a[1], b[1]);
                bottom = Math.max(bottom, a[1], b[1]);
            }
        }
        const first = Math.max(0, Math.floor(top));
        const last = Math.min(this.height - 1, Math.ceil(bottom));
        for (let y = first; y <= last; ++y) {
            const centre = y + 0.5;
            const crossings = [];
            for (const [x0, y0, x1, y1] of edges) {
                if ((y0 <= centre && y1 > centre) || (y1 <= centre && y0 > centre)) {
                    crossings.push(x0 + ((centre - y0) * (x1 - x0)) / (y1 - y0));
                }
            }
            crossings.sort((l, r) => l - r);
            for (let i = 0; i + 1 < crossings.length; i += 2) {
                const from = Math.max(0, Math.ceil(crossings[i] - 0.5));
                const to = Math.min(this.width - 1, Math.floor(crossings[i + 1] - 0.5));
                for (let x = from; x <= to; ++x) {
                    if (onlyWhere === null || onlyWhere(x, y)) this.set(x, y, label);
                }
            }
        }
    }
    disc(cx, cy, radius, label) {
        for (let y = Math.floor(cy - radius); y <= Math.ceil(cy + radius); ++y) {
            for (let x = Math.floor(cx - radius); x <= Math.ceil(cx + radius); ++x) {
                if (x < 0 || y < 0 || x >= this.width || y >= this.height) continue;
                if ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius) this.set(x, y, label);
            }
        }
    }
}

function ringsOf(feature, projection) {
    const rings = [];
    let ring = null;
    const context = {
        moveTo(x, y) {
            ring = [[x, y]];
            rings.push(ring);
        },
        lineTo(x, y) {
            ring.push([x, y]);
        },
        closePath() {},
        arc() {},
        beginPath() {},
    };
    d3.geoPath(projection, context)(feature);
    return rings;
}

// Pixels of the mask (label `inside`) that no feature covered take the label of the nearest
// covered pixel, so slivers between simplified boundaries do not stay empty.
function fillGaps(raster, isGap) {
    const queue = [];
    for (let y = 0; y < raster.height; ++y) {
        for (let x = 0; x < raster.width; ++x) {
            if (raster.get(x, y) !== 0 && !isGap(x, y)) queue.push(y * raster.width + x);
        }
    }
    for (let head = 0; head < queue.length; ++head) {
        const index = queue[head];
        const x = index % raster.width;
        const y = (index - x) / raster.width;
        for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
            const nx = x + dx;
            const ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= raster.width || ny >= raster.height) continue;
            if (isGap(nx, ny)) {
                raster.set(nx, ny, raster.get(x, y));
                queue.push(ny * raster.width + nx);
            }
        }
    }
}

// ---- What the program reads of a map: key colours, ranges, hints; and the visible picture

function keyColour(label) {
    return [8 + (label % 30) * 8, 8 + Math.floor(label / 30) * 8, 200];
}

// Chamfer distance of every pixel to the nearest pixel of another label (or the picture's edge).
function distances(raster) {
    const { width, height } = raster;
    const distance = new Float32Array(width * height);
    const at = (x, y) => raster.get(x, y);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const label = at(x, y);
            const edge =
                x === 0 || y === 0 || x === width - 1 || y === height - 1 ||
                at(x - 1, y) !== label || at(x + 1, y) !== label || at(x, y - 1) !== label || at(x, y + 1) !== label;
            distance[y * width + x] = edge ? 1 : Infinity;
        }
    }
    for (let y = 1; y < height; ++y) {
        for (let x = 1; x < width - 1; ++x) {
            const i = y * width + x;
            distance[i] = Math.min(distance[i], distance[i - 1] + 1, distance[i - width] + 1,
                                   distance[i - width - 1] + 1.4, distance[i - width + 1] + 1.4);
        }
    }
    for (let y = height - 2; y >= 0; --y) {
        for (let x = width - 2; x >= 1; --x) {
            const i = y * width + x;
            distance[i] = Math.min(distance[i], distance[i + 1] + 1, distance[i + width] + 1,
                                   distance[i + width + 1] + 1.4, distance[i + width - 1] + 1.4);
        }
    }
    return distance;
}

// Per label: the first range is a square around the pixel farthest inside (where the program puts
// the count and the flag), the second the bounding box of all its pixels.
function rangesOf(raster, labelCount) {
    const distance = distances(raster);
    const boxes = [];
    const centres = [];
    for (let label = 0; label <= labelCount; ++label) {
        boxes.push([Infinity, Infinity, -Infinity, -Infinity]);
        centres.push({ x: -1, y: -1, d: -1 });
    }
    for (let y = 0; y < raster.height; ++y) {
        for (let x = 0; x < raster.width; ++x) {
            const label = raster.get(x, y);
            if (label === 0) continue;
            const box = boxes[label];
            box[0] = Math.min(box[0], x);
            box[1] = Math.min(box[1], y);
            box[2] = Math.max(box[2], x);
            box[3] = Math.max(box[3], y);
            const d = distance[y * raster.width + x];
            if (d > centres[label].d) centres[label] = { x, y, d };
        }
    }
    const ranges = [];
    for (let label = 0; label <= labelCount; ++label) {
        const box = boxes[label];
        if (label === 0 || box[0] === Infinity) {
            ranges.push([]);
            continue;
        }
        const { x, y, d } = centres[label];
        const half = Math.max(0, Math.floor((d - 1) * 0.7));
        const square = [x - half, y - half, x + half, y + half];
        ranges.push(square.join() === box.join() ? [box] : [square, box]);
    }
    return ranges;
}

// Greedy colouring so that neighbouring locations differ.
function landColours(raster, labelCount) {
    const neighbours = Array.from({ length: labelCount + 1 }, () => new Set());
    for (let y = 0; y < raster.height - 1; ++y) {
        for (let x = 0; x < raster.width - 1; ++x) {
            const label = raster.get(x, y);
            for (const other of [raster.get(x + 1, y), raster.get(x, y + 1)]) {
                if (label !== 0 && other !== 0 && other !== label) {
                    neighbours[label].add(other);
                    neighbours[other].add(label);
                }
            }
        }
    }
    const order = [...Array(labelCount).keys()].map((i) => i + 1).sort((l, r) => neighbours[r].size - neighbours[l].size);
    const colours = new Array(labelCount + 1).fill(0);
    for (const label of order) {
        const used = new Set([...neighbours[label]].map((n) => colours[n]));
        let colour = 0;
        while (used.has(LAND_INDEX + colour) && colour < LANDS.length - 1) ++colour;
        colours[label] = LAND_INDEX + colour;
    }
    return colours;
}

function visiblePicture(raster, colours, cities) {
    const { width, height } = raster;
    const pixels = new Uint8Array(width * height);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const label = raster.get(x, y);
            const border = (x > 0 && raster.get(x - 1, y) !== label) || (y > 0 && raster.get(x, y - 1) !== label);
            pixels[y * width + x] = border ? 1 : label === 0 ? 0 : colours[label];
        }
    }
    for (const [cx, cy] of cities) {
        for (let y = Math.round(cy) - 1; y <= Math.round(cy); ++y) {
            for (let x = Math.round(cx) - 1; x <= Math.round(cx); ++x) {
                if (x >= 0 && y >= 0 && x < width && y < height) pixels[y * width + x] = CITY_INDEX;
            }
        }
    }
    return pixels;
}

// ---- BMP, 8 bits a pixel, run-length encoded (BI_RLE8), rows bottom up

function bmpRle8(width, height, pixels, palette) {
    const data = [];
    for (let y = height - 1; y >= 0; --y) {
        let x = 0;
        while (x < width) {
            const value = pixels[y * width + x];
            let run = 1;
            while (x + run < width && run < 255 && pixels[y * width + x + run] === value) ++run;
            data.push(run, value);
            x += run;
        }
        data.push(0, 0);
    }
    data[data.length - 1] = 1; // the last end of line becomes the end of the picture
    const paletteBytes = palette.length * 4;
    const offset = 14 + 40 + paletteBytes;
    const file = Buffer.alloc(offset + data.length);
    file.write('BM', 0, 'latin1');
    file.writeUInt32LE(file.length, 2);
    file.writeUInt32LE(offset, 10);
    file.writeUInt32LE(40, 14);
    file.writeInt32LE(width, 18);
    file.writeInt32LE(height, 22);
    file.writeUInt16LE(1, 26);
    file.writeUInt16LE(8, 28);
    file.writeUInt32LE(1, 30); // BI_RLE8
    file.writeUInt32LE(data.length, 34);
    file.writeInt32LE(2835, 38);
    file.writeInt32LE(2835, 42);
    file.writeUInt32LE(palette.length, 46);
    file.writeUInt32LE(0, 50);
    palette.forEach(([r, g, b], i) => {
        file[54 + i * 4] = b;
        file[55 + i * 4] = g;
        file[56 + i * 4] = r;
    });
    Buffer.from(data).copy(file, offset);
    return file;
}

// ---- One map file

function writeMap(fileName, raster, locations, parentMap, cities) {
    const ranges = rangesOf(raster, locations.length);
    const colours = landColours(raster, locations.length);
    const visible = visiblePicture(raster, colours, cities);
    const keys = [[0, 0, 0], ...locations.map((_, i) => keyColour(i + 1))];
    const lines = [];
    if (parentMap) lines.push(`parent_map=${parentMap}`);
    locations.forEach((location, i) => {
        const label = i + 1;
        const [r, g, b] = keyColour(label);
        const key = `(${r},${g},${b})`;
        lines.push(`id${key}=${location.id}`);
        for (const range of ranges[label]) lines.push(`range${key}=(${range.join(',')})`);
        lines.push(`hint${key}=${location.hint}`);
        if (location.map) lines.push(`map${key}=${location.map}`);
        if (ranges[label].length === 0) console.warn(`${fileName}: ${location.hint} has no pixel`);
    });
    const text = Buffer.from(lines.map((line) => line + '\r\n').join(''), 'utf8');
    const file = Buffer.concat([
        bmpRle8(raster.width, raster.height, visible, PALETTE),
        bmpRle8(raster.width, raster.height, raster.labels, keys),
        text,
    ]);
    fs.writeFileSync(path.join(OUTPUT, fileName), file);
    return file.length;
}

// ---- The maps

const statesByName = new Map(
    topojson.feature(atlas, atlas.objects.states).features.map((f) => [f.properties.name, f]),
);
const counties = topojson.feature(atlas, atlas.objects.counties).features;
const extent = [[MARGIN, MARGIN], [WIDTH - MARGIN, HEIGHT - MARGIN]];

function usaMap(states) {
    const raster = new Raster(WIDTH, HEIGHT);
    const mainland = states.filter((s) => s.name !== 'Puerto Rico');
    const projection = d3.geoAlbersUsa().fitExtent(
        [[MARGIN, MARGIN], [WIDTH - 70, HEIGHT - MARGIN]],
        { type: 'FeatureCollection', features: mainland.map((s) => statesByName.get(s.name)) },
    );
    const puertoRico = d3.geoMercator().fitExtent([[WIDTH - 66, HEIGHT - 40], [WIDTH - MARGIN, HEIGHT - 18]],
                                                   statesByName.get('Puerto Rico'));
    const smallOnes = [];
    states.forEach((state, i) => {
        const feature = statesByName.get(state.name);
        const own = state.name === 'Puerto Rico' ? puertoRico : projection;
        if (state.name === 'District of Columbia') {
            smallOnes.push([own(d3.geoCentroid(feature)), i + 1]);
        } else {
            raster.fillRings(ringsOf(feature, own), i + 1);
        }
    });
    for (const [[x, y], label] of smallOnes) raster.disc(x, y, 3.2, label);
    const locations = states.map((s) => ({ id: s.id, hint: s.name, map: fileNameOf(s.name) }));
    return writeMap('usa.cur', raster, locations, null, []);
}

function stateMap(state) {
    const feature = statesByName.get(state.name);
    const [lon, lat] = d3.geoCentroid(feature);
    const projection = d3.geoAzimuthalEqualArea().rotate([-lon, -lat]).fitExtent(extent, feature);
    const mask = new Raster(WIDTH, HEIGHT);
    mask.fillRings(ringsOf(feature, projection), 1);
    const raster = new Raster(WIDTH, HEIGHT);
    const sites = state.sites;
    const points = sites.map((s) => projection([s.lon, s.lat]));
    const fips = feature.id;
    const won = new Set();
    for (const county of counties.filter((c) => c.id.startsWith(fips))) {
        const [clon, clat] = d3.geoCentroid(county);
        let best = 0;
        let bestDistance = Infinity;
        sites.forEach((site, i) => {
            const distance = d3.geoDistance([clon, clat], [site.lon, site.lat]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        });
        won.add(best);
        raster.fillRings(ringsOf(county, projection), best + 1, (x, y) => mask.get(x, y) === 1);
    }
    fillGaps(raster, (x, y) => mask.get(x, y) === 1 && raster.get(x, y) === 0);
    sites.forEach((site, i) => {
        if (!won.has(i)) {
            console.log(`${state.name}: ${site.name} wins no county and is drawn as a disc`);
            raster.disc(points[i][0], points[i][1], 5.5, i + 1);
        }
    });
    const locations = sites.map((s) => ({ id: s.id, hint: s.name, map: '' }));
    return writeMap(fileNameOf(state.name), raster, locations, 'usa.cur', points);
}

const states = readPlaces();
for (const state of states) {
    if (!statesByName.has(state.name)) throw new Error(`No boundary for the state ${state.name}`);
}
fs.mkdirSync(OUTPUT, { recursive: true });
for (const old of fs.readdirSync(OUTPUT).filter((n) => n.endsWith('.cur'))) fs.unlinkSync(path.join(OUTPUT, old));
let total = usaMap(states);
for (const state of states) total += stateMap(state);
console.log(`Wrote ${states.length + 1} maps, ${total} bytes, into ${OUTPUT}`);
