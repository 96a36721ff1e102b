#!/usr/bin/env node
// Writes data/reference/Places.cur, the locations tree: the United States, their states, each
// state's Craigslist sites and the sites' sub-areas (scripts/refdata/craigslist-sites.txt). Every
// site and sub-area takes its ZIP code and coordinates from data/reference/ZIPCodes.cur (run
// make-zipcodes.js first). Place ids are kept: a place already in Places.cur keeps its id, a new
// one takes the next free id of its level, so stored searches go on finding their places.
// Run by hand, never by the build:
//   node scripts/refdata/make-places.js
'use strict';

const fs = require('fs');
const path = require('path');

const REFERENCE = path.join(__dirname, '..', '..', 'data', 'reference');
const SITES = path.join(__dirname, 'craigslist-sites.txt');
const ZIP_FILE = path.join(REFERENCE, 'ZIPCodes.cur');
const OUTPUT = path.join(REFERENCE, 'Places.cur');

// The geographic centre of the contiguous United States.
const COUNTRY = { name: 'united states', lat: 39.8283, lon: -98.5795 };
// Id ranges per level. The id 2369 is an old id that the program reads as 1686, so no place gets it.
const ID_RANGES = { state: [100, 999], site: [1000, 9999], subArea: [10000, 99999] };
const RETIRED_IDS = new Set([2369]);
// Radius in miles of the CarsCom search around a place's ZIP code.
const CARSCOM_RADIUS = { site: 30, subArea: 10 };
// What the other sites need for the places whose forms are known: Backpage city site URLs, Oodle
// region path segments and eBay Classifieds host labels. Backpage and eBay Classifieds no longer
// run; their entries are kept so the formats and the engines stay whole.
const OTHER_SITES = {
    newyork: { backpage: 'http://newyork.backpage.com', oodle: 'new-york-ny', ebay: 'newyork' },
    buffalo: { backpage: 'http://buffalo.backpage.com', oodle: 'buffalo-ny', ebay: 'buffalo' },
    losangeles: { backpage: 'http://losangeles.backpage.com', oodle: 'los-angeles-ca', ebay: 'losangeles' },
    sfbay: { backpage: 'http://sf.backpage.com', oodle: 'san-francisco-ca', ebay: 'sanfrancisco' },
    sandiego: { backpage: 'http://sandiego.backpage.com', oodle: 'san-diego-ca', ebay: 'sandiego' },
    chicago: { backpage: 'http://chicago.backpage.com', oodle: 'chicago-il', ebay: 'chicago' },
    boston: { backpage: 'http://boston.backpage.com', oodle: 'boston-ma', ebay: 'boston' },
    austin: { backpage: 'http://austin.backpage.com', oodle: 'austin-tx', ebay: 'austin' },
    houston: { backpage: 'http://houston.backpage.com', oodle: 'houston-tx', ebay: 'houston' },
    seattle: { backpage: 'http://seattle.backpage.com', oodle: 'seattle-wa', ebay: 'seattle' },
};

function fail(message) {
    console.error(message);
    process.exit(1);
}

function readSites() {
    const sites = [];
    fs.readFileSync(SITES, 'utf8')
        .split('\n')
        .forEach((line, index) => {
            if (!line.trim() || line.startsWith('#')) {
                return;
            }
            const fields = line.trim().split(';');
            if (line.startsWith('  ')) {
                const [code, name, city] = fields;
                if (!sites.length || !code || !name) {
                    fail(`craigslist-sites.txt line ${index + 1}: a sub-area needs a site above it, a code and a name`);
                }
                sites[sites.length - 1].subAreas.push({ code, name, city });
            } else {
                const [host, state, name, city] = fields;
                if (!host || !/^[A-Z]{2}$/.test(state || '') || !name) {
                    fail(`craigslist-sites.txt line ${index + 1}: a site needs a host, a state code and a name`);
                }
                sites.push({ host, state, name, city, subAreas: [] });
            }
        });
    return sites;
}

function readZipCodes() {
    const byCode = new Map();
    const byCity = new Map();
    const states = new Map();
    for (const line of fs.readFileSync(ZIP_FILE, 'utf8').split('\n')) {
        if (!line) {
            continue;
        }
        const f = line.split(';');
        const zip = { code: f[0], lat: Number(f[1]), lon: Number(f[2]), stateName: f[5], state: f[6], city: f.slice(8).join(';') };
        byCode.set(zip.code, zip);
        const key = cityKey(zip.city, zip.state);
        if (!byCity.has(key)) {
            byCity.set(key, []);
        }
        byCity.get(key).push(zip);
        if (!states.has(zip.state)) {
            states.set(zip.state, { name: zip.stateName, lat: 0, lon: 0, count: 0 });
        }
        const state = states.get(zip.state);
        state.lat += zip.lat;
        state.lon += zip.lon;
        state.count++;
    }
    return { byCode, byCity, states };
}

function cityKey(city, state) {
    return `${city.toLowerCase().replace(/[-.]/g, ' ').replace(/\s+/g, ' ').trim()}|${state}`;
}

// The ZIP code of a place: the given code, or the code of the city nearest to the middle of the
// city's codes. Codes that share their coordinates with another code of the city (post office
// boxes and single addressees placed at the city's centre) are passed over while the city has
// others. A city without codes is added to problems and gives none.
function zipFor(placeText, defaultState, zips, what, problems) {
    if (/^\d{5}$/.test(placeText)) {
        return zips.byCode.get(placeText) || (problems.push(`${what}: no ZIP code ${placeText}`) && null);
    }
    const match = /^(.*?)(?:, ([A-Z]{2}))?$/.exec(placeText);
    const candidates = zips.byCity.get(cityKey(match[1], match[2] || defaultState));
    if (!candidates) {
        problems.push(`${what}: no ZIP code of the city "${placeText}" in ${match[2] || defaultState}`);
        return null;
    }
    const shared = new Map();
    for (const z of candidates) {
        shared.set(`${z.lat},${z.lon}`, (shared.get(`${z.lat},${z.lon}`) || 0) + 1);
    }
    const own = candidates.filter((z) => shared.get(`${z.lat},${z.lon}`) === 1);
    const pool = own.length ? own : candidates;
    const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
    const lat = median(pool.map((z) => z.lat));
    const lon = median(pool.map((z) => z.lon));
    const distance = (z) => (z.lat - lat) ** 2 + ((z.lon - lon) * Math.cos((lat * Math.PI) / 180)) ** 2;
    return pool.reduce((best, z) => (distance(z) < distance(best) ? z : best));
}

function defaultCity(name) {
    return name.split(/\/|-|,/)[0].trim();
}

// Ids of the places already in the file: a site or sub-area by its Craigslist link, a state or
// the country by its name.
function readExistingIds() {
    const ids = new Map();
    if (!fs.existsSync(OUTPUT)) {
        return ids;
    }
    const text = fs.readFileSync(OUTPUT, 'utf8');
    const pattern = /<place id="(\d+)" parent_id="\d+" name="([^"]*)"[^>]*>\s*<craigslist link="([^"]*)"/g;
    for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
        ids.set(m[3] ? `link:${m[3]}` : `name:${unescapeXml(m[2])}`, Number(m[1]));
    }
    return ids;
}

function escapeXml(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function unescapeXml(text) {
    return text.replace(/&quot;/g, '"').replace(/&gt;/g, '>').replace(/&lt;/g, '<').replace(/&amp;/g, '&');
}

function coordinate(value) {
    return value.toFixed(4);
}

function main() {
    const sites = readSites();
    const zips = readZipCodes();
    const existing = readExistingIds();
    const used = new Set([...existing.values(), ...RETIRED_IDS]);
    const nextFree = { state: ID_RANGES.state[0], site: ID_RANGES.site[0], subArea: ID_RANGES.subArea[0] };
    const idFor = (key, level) => {
        if (existing.has(key)) {
            return existing.get(key);
        }
        while (used.has(nextFree[level])) {
            nextFree[level]++;
        }
        if (nextFree[level] > ID_RANGES[level][1]) {
            fail(`No free ${level} id left for ${key}`);
        }
        used.add(nextFree[level]);
        return nextFree[level];
    };
    const seenHosts = new Set();
    for (const site of sites) {
        if (seenHosts.has(site.host)) {
            fail(`The site ${site.host} is listed twice`);
        }
        seenHosts.add(site.host);
        if (!zips.states.has(site.state)) {
            fail(`The site ${site.host} names the state ${site.state}, which has no ZIP code`);
        }
    }

    const byName = (a, b) => a.name.localeCompare(b.name, 'en');
    const stateCodes = [...new Set(sites.map((s) => s.state))].sort((a, b) =>
        zips.states.get(a).name.localeCompare(zips.states.get(b).name, 'en'));

    // Every place is written even when its city is not found, so one run lists every such city.
    const problems = [];
    const NO_ZIP = { code: '', lat: 0, lon: 0 };
    const out = [];
    const siteElements = (indent, craigslistLink, type, others, zip, radius) => {
        out.push(`${indent}<craigslist link="${escapeXml(craigslistLink)}" type="${type}"/>`);
        out.push(others && others.backpage ? `${indent}<backpage><item link="${others.backpage}"/></backpage>` : `${indent}<backpage/>`);
        out.push(others && others.oodle ? `${indent}<oodle><item link="${others.oodle}"/></oodle>` : `${indent}<oodle/>`);
        out.push(others && others.ebay ? `${indent}<ebay><item link="${others.ebay}"/></ebay>` : `${indent}<ebay/>`);
        out.push(zip ? `${indent}<carscom><item zc="${zip.code}" rd="${radius}"/></carscom>` : `${indent}<carscom/>`);
    };
    const placeOpen = (indent, id, parentId, name, zip, lat, lon) => {
        const zipAttribute = zip ? ` zip_code="${zip.code}"` : '';
        out.push(`${indent}<place id="${id}" parent_id="${parentId}" name="${escapeXml(name)}"${zipAttribute} lat="${coordinate(lat)}" long="${coordinate(lon)}">`);
    };

    out.push('<?xml version="1.0" encoding="utf-8"?>');
    out.push('<!-- The locations tree, made by scripts/refdata/make-places.js. Every place carries one element');
    out.push('     per site: "craigslist" (type 2: a Craigslist site with its root URL; type 3: a sub-area URL');
    out.push('     of the site above), "backpage" (city site URLs), "oodle" (region path segment), "ebay" (first');
    out.push('     host label of the city), "carscom" (ZIP code and radius in miles) and optionally');
    out.push('     "classifiedAds". -->');
    out.push('<places>');
    const countryId = idFor(`name:${COUNTRY.name}`, 'state');
    placeOpen('  ', countryId, 0, COUNTRY.name, null, COUNTRY.lat, COUNTRY.lon);
    siteElements('    ', '', 0, null, null, 0);
    let siteCount = 0;
    let subAreaCount = 0;
    for (const code of stateCodes) {
        const state = zips.states.get(code);
        const stateId = idFor(`name:${state.name}`, 'state');
        placeOpen('    ', stateId, countryId, state.name, null, state.lat / state.count, state.lon / state.count);
        siteElements('      ', '', 0, null, null, 0);
        for (const site of sites.filter((s) => s.state === code).sort(byName)) {
            const link = `http://${site.host}.craigslist.org/`;
            const zip = zipFor(site.city || defaultCity(site.name), code, zips, site.host, problems) || NO_ZIP;
            const siteId = idFor(`link:${link}`, 'site');
            placeOpen('      ', siteId, stateId, site.name, zip, zip.lat, zip.lon);
            siteElements('        ', link, 2, OTHER_SITES[site.host], zip, CARSCOM_RADIUS.site);
            siteCount++;
            for (const area of site.subAreas) {
                const areaLink = `${link}${area.code}/`;
                const areaZip =
                    zipFor(area.city || defaultCity(area.name), code, zips, `${site.host}/${area.code}`, problems) || NO_ZIP;
                placeOpen('        ', idFor(`link:${areaLink}`, 'subArea'), siteId, area.name, areaZip, areaZip.lat, areaZip.lon);
                siteElements('          ', areaLink, 3, null, areaZip, CARSCOM_RADIUS.subArea);
                out.push('        </place>');
                subAreaCount++;
            }
            out.push('      </place>');
        }
        out.push('    </place>');
    }
    out.push('  </place>');
    out.push('</places>');

    if (problems.length) {
        fail(`Nothing written:\n${problems.join('\n')}`);
    }
    fs.writeFileSync(OUTPUT, out.join('\n') + '\n');
    console.log(`${stateCodes.length} states, ${siteCount} sites and ${subAreaCount} sub-areas written to ${path.relative(process.cwd(), OUTPUT)}`);
}

main();
