#!/usr/bin/env node
// Writes data/reference/ZIPCodes.cur, one line per US ZIP code:
//   code;latitude;longitude;time zone;area code;state name;state code;country;city
// from three npm packages (see data/README.md for their licences):
//   zipcodes             codes, coordinates, cities, state codes and the state names,
//   zipcode-to-timezone  the IANA time zone of a code, written as its standard UTC offset in hours,
//   areacodes            area-code centres; a code gets the nearest centre of its own state.
// Run by hand, never by the build:
//   node scripts/refdata/make-zipcodes.js [--packages DIR]
// Without --packages the pinned package versions are fetched with "npm pack" into a temporary
// folder; with it, DIR holds them already unpacked as DIR/<name>/package.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const PACKAGES = { zipcodes: '8.0.0', 'zipcode-to-timezone': '0.0.9', areacodes: '0.2.1' };
const OUTPUT = path.join(__dirname, '..', '..', 'data', 'reference', 'ZIPCodes.cur');

// Places the zipcodes package has codes for but no state name; they are US territories and freely
// associated states served by US ZIP codes.
const TERRITORY_NAMES = {
    PR: 'Puerto Rico',
    VI: 'Virgin Islands',
    GU: 'Guam',
    AS: 'American Samoa',
    MP: 'Northern Mariana Islands',
    FM: 'Federated States of Micronesia',
    MH: 'Marshall Islands',
    PW: 'Palau',
};
// Zones of the places zipcode-to-timezone does not cover at all; Micronesia spans two zones.
const TERRITORY_ZONES = {
    PR: 'America/Puerto_Rico',
    VI: 'America/St_Thomas',
    GU: 'Pacific/Guam',
    AS: 'Pacific/Pago_Pago',
    MP: 'Pacific/Saipan',
    MH: 'Pacific/Majuro',
    PW: 'Pacific/Palau',
};
const MICRONESIA_ZONES = { Chuuk: 'Pacific/Chuuk', Yap: 'Pacific/Chuuk', Pohnpei: 'Pacific/Pohnpei', Kosrae: 'Pacific/Kosrae' };
const MILITARY_STATES = ['AA', 'AE', 'AP'];
// No code lies farther than this from the middle of its state's codes (Wake Island, counted with
// Hawaii, lies about 3,700 km away).
const MISPLACED_KM = 5000;
// Area codes whose centres lie this close to the nearest one are overlays of one area; the lowest
// number, the area's original code, is taken.
const OVERLAY_KM = 5;

function parseArguments() {
    const args = process.argv.slice(2);
    const index = args.indexOf('--packages');
    return { packages: index >= 0 ? args[index + 1] : null };
}

// Fetches the pinned packages with npm and unpacks each into DIR/<name>/package.
function fetchPackages() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-zip-'));
    for (const [name, version] of Object.entries(PACKAGES)) {
        const tarball = execFileSync('npm', ['pack', `${name}@${version}`, '--silent'], { cwd: dir })
            .toString()
            .trim()
            .split('\n')
            .pop();
        fs.mkdirSync(path.join(dir, name));
        execFileSync('tar', ['-xzf', path.join(dir, tarball), '-C', path.join(dir, name)]);
    }
    return dir;
}

function titleCase(text) {
    return text
        .toLowerCase()
        .split(' ')
        .map((word, i) => (i > 0 && ['of', 'the', 'and'].includes(word) ? word : word.charAt(0).toUpperCase() + word.slice(1)))
        .join(' ');
}

function distanceKm(lat1, lon1, lat2, lon2) {
    const rad = Math.PI / 180;
    const a =
        Math.sin(((lat2 - lat1) * rad) / 2) ** 2 +
        Math.cos(lat1 * rad) * Math.cos(lat2 * rad) * Math.sin(((lon2 - lon1) * rad) / 2) ** 2;
    return 6371 * 2 * Math.atan2(Math.sqrt(a), Math.sqrt(1 - a));
}

// The zone's offset from UTC in hours outside daylight saving time: the smaller of a winter and a
// summer offset (daylight saving only ever adds to it).
const offsetCache = new Map();
function standardOffset(zone) {
    if (!offsetCache.has(zone)) {
        const minutes = [Date.UTC(2024, 0, 15), Date.UTC(2024, 6, 15)].map((time) => {
            const name = new Intl.DateTimeFormat('en-US', { timeZone: zone, timeZoneName: 'longOffset' })
                .formatToParts(new Date(time))
                .find((part) => part.type === 'timeZoneName').value;
            const match = /GMT(?:([+-])(\d\d):(\d\d))?/.exec(name);
            if (!match) {
                throw new Error(`Unexpected offset "${name}" of ${zone}`);
            }
            return match[1] ? (match[1] === '-' ? -1 : 1) * (Number(match[2]) * 60 + Number(match[3])) : 0;
        });
        offsetCache.set(zone, String(Math.min(...minutes) / 60));
    }
    return offsetCache.get(zone);
}

function main() {
    const given = parseArguments().packages;
    const dir = given || fetchPackages();
    try {
        writeTable(dir);
    } finally {
        if (!given) {
            fs.rmSync(dir, { recursive: true, force: true });
        }
    }
}

function writeTable(dir) {
    const from = (name, file) => path.join(dir, name, 'package', file);
    const codes = require(from('zipcodes', 'lib/codes.js')).codes;
    const stateNames = require(from('zipcodes', 'lib/states.js')).abbr;
    const zoneOf = require(from('zipcode-to-timezone', 'index.js')).lookup;
    const areaData = JSON.parse(fs.readFileSync(from('areacodes', 'lib/data.json'), 'utf8'));

    const centresByState = new Map();
    for (const [code, area] of Object.entries(areaData)) {
        if (area.type !== 'local' || !area.location) {
            continue;
        }
        if (!centresByState.has(area.stateCode)) {
            centresByState.set(area.stateCode, []);
        }
        centresByState.get(area.stateCode).push({ code, lat: area.location.latitude, lon: area.location.longitude });
    }

    // Military mail codes (states AA, AE, AP) name no place, so they are left out, as is any code
    // without coordinates.
    const records = Object.values(codes)
        .filter((r) => r.country === 'US' && !MILITARY_STATES.includes(r.state) && r.latitude && r.longitude)
        .sort((a, b) => (a.zip < b.zip ? -1 : a.zip > b.zip ? 1 : 0));

    // A code far away from the other codes of its state has coordinates the source got wrong (a
    // lost minus sign, say); it is left out and named.
    const middles = new Map();
    for (const state of new Set(records.map((r) => r.state))) {
        const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
        const own = records.filter((r) => r.state === state);
        middles.set(state, { lat: median(own.map((r) => r.latitude)), lon: median(own.map((r) => r.longitude)) });
    }
    const misplaced = records.filter((r) => {
        const middle = middles.get(r.state);
        return distanceKm(r.latitude, r.longitude, middle.lat, middle.lon) > MISPLACED_KM;
    });
    for (const r of misplaced) {
        console.log(`left out, far from its state: ${r.zip} ${r.city}, ${r.state} (${r.latitude}, ${r.longitude})`);
        records.splice(records.indexOf(r), 1);
    }

    const zonesByState = new Map();
    for (const r of records) {
        r.zone = zoneOf(r.zip);
        if (r.zone) {
            if (!zonesByState.has(r.state)) {
                zonesByState.set(r.state, []);
            }
            zonesByState.get(r.state).push(r);
        }
    }

    const counts = { zoneFromNeighbour: 0, zoneFromTerritory: 0, noAreaCode: 0 };
    const lines = records.map((r) => {
        let zone = r.zone;
        if (!zone && zonesByState.has(r.state)) {
            // A code the zone list lacks takes the zone of the nearest code of its state.
            let best = Infinity;
            for (const other of zonesByState.get(r.state)) {
                const d = distanceKm(r.latitude, r.longitude, other.latitude, other.longitude);
                if (d < best) {
                    best = d;
                    zone = other.zone;
                }
            }
            counts.zoneFromNeighbour++;
        }
        if (!zone) {
            zone = r.state === 'FM' ? MICRONESIA_ZONES[r.city] : TERRITORY_ZONES[r.state];
            counts.zoneFromTerritory++;
        }
        if (!zone) {
            throw new Error(`No time zone for ${r.zip} ${r.city}, ${r.state}`);
        }

        let areaCode = '';
        const centres = (centresByState.get(r.state) || []).map((c) => ({
            code: c.code,
            km: distanceKm(r.latitude, r.longitude, c.lat, c.lon),
        }));
        if (centres.length) {
            const nearest = Math.min(...centres.map((c) => c.km));
            areaCode = centres
                .filter((c) => c.km <= nearest + OVERLAY_KM)
                .map((c) => c.code)
                .sort()[0];
        } else {
            counts.noAreaCode++;
        }

        const stateName = stateNames[r.state] ? titleCase(stateNames[r.state]) : TERRITORY_NAMES[r.state];
        if (!stateName) {
            throw new Error(`No state name for ${r.state}`);
        }
        return [
            r.zip,
            r.latitude.toFixed(4),
            r.longitude.toFixed(4),
            standardOffset(zone),
            areaCode,
            stateName,
            r.state,
            'US',
            r.city,
        ].join(';');
    });

    fs.writeFileSync(OUTPUT, lines.join('\n') + '\n');
    console.log(`${lines.length} codes written to ${path.relative(process.cwd(), OUTPUT)}`);
    console.log(`zones taken from the nearest code of the state: ${counts.zoneFromNeighbour}`);
    console.log(`zones taken from the territory table: ${counts.zoneFromTerritory}`);
    console.log(`codes without an area code: ${counts.noAreaCode}`);
}

main();
