#!/usr/bin/env node
// Writes data/reference/Categories.cur, the categories tree: the Craigslist main categories and
// their categories with the path codes the site uses (irahorecka/pycraigslist, MIT licence, lists
// them), the search options of SearchOptions.cur each category offers, and the parts of the other
// sites where they are known. Run by hand, never by the build:
//   node scripts/refdata/make-categories.js
//
// Ids are fixed here and never reused: stored searches name their categories by id, and engines
// serve some ids only: 52, 320, 321 and 322 the vehicle sites, 52 and 251 the boat sites, 1, 195 and
// 197 the lost-pet sites.
'use strict';

const fs = require('fs');
const path = require('path');

const REFERENCE = path.join(__dirname, '..', '..', 'data', 'reference');
const OUTPUT = path.join(REFERENCE, 'Categories.cur');
const OPTIONS_FILE = path.join(REFERENCE, 'SearchOptions.cur');

// The search options of SearchOptions.cur that the Craigslist search form offers per category.
const VEHICLE_OPTIONS = [
    'craigslist_autoMakeModel',
    'craigslist_autoMinYear',
    'craigslist_autoMaxYear',
    'craigslist_autoMilesMin',
    'craigslist_autoMilesMax',
    'craigslist_autoPaintColor',
    'craigslist_autoSize',
    'craigslist_autoType',
    'craigslist_autoDrive',
    'craigslist_autoFuel',
    'craigslist_autoTransmission',
    'craigslist_autoTitleStatus',
    'craigslist_autoCondition',
];
const HOUSING_OPTIONS = ['craigslist_housingType', 'craigslist_housingSqFtMin', 'craigslist_housingSqFtMax'];
const GIGS_OPTIONS = ['craigslist_gigsPay'];

// Per category: id, name, Craigslist path code, and optionally the options it offers ("options"),
// alternative codes for some places ("links": value and place ids), Backpage category ids of
// cats-bckpg.cur ("backpage") and Oodle host label and path segment ("oodle").
const CATEGORIES = [
    {
        id: 10, name: 'community', code: 'ccc', backpage: ['500'], oodle: [{ link1: 'pets' }],
        children: [
            { id: 101, name: 'activity partners', code: 'act' },
            { id: 102, name: 'artists', code: 'ats' },
            { id: 103, name: 'childcare', code: 'kid' },
            { id: 13, name: 'events', code: 'eve' },
            { id: 104, name: 'general community', code: 'com' },
            { id: 105, name: 'groups', code: 'grp' },
            { id: 106, name: 'local news and views', code: 'vnn' },
            { id: 195, name: 'lost & found', code: 'laf', backpage: ['501'] },
            { id: 107, name: 'musicians', code: 'muc' },
            { id: 1, name: 'pets', code: 'pet', backpage: ['502'], oodle: [{ link1: 'pets' }] },
            { id: 108, name: 'politics', code: 'pol' },
            { id: 109, name: 'rants & raves', code: 'rnr' },
            { id: 110, name: 'rideshare', code: 'rid' },
            { id: 14, name: 'volunteers', code: 'vol' },
        ],
    },
    {
        id: 20, name: 'housing', code: 'hhh', backpage: ['200'], oodle: [{ link1: 'housing' }],
        children: [
            {
                id: 21, name: 'apts / housing', code: 'apa', options: HOUSING_OPTIONS,
                links: [{ value: 'aap', locations: '1000' }],
                backpage: ['201'], oodle: [{ link1: 'housing', link2: 'apartments-for-rent' }],
            },
            { id: 201, name: 'housing swap', code: 'swp' },
            { id: 27, name: 'office / commercial', code: 'off', oodle: [{ link1: 'housing', link2: 'commercial-real-estate' }] },
            { id: 26, name: 'parking / storage', code: 'prk' },
            {
                id: 24, name: 'real estate for sale', code: 'rea', options: HOUSING_OPTIONS,
                backpage: ['300'], oodle: [{ link1: 'housing', link2: 'homes-for-sale' }],
            },
            {
                id: 22, name: 'rooms / shared', code: 'roo', options: HOUSING_OPTIONS,
                backpage: ['202'], oodle: [{ link1: 'housing', link2: 'rooms-for-rent' }],
            },
            { id: 23, name: 'sublets / temporary', code: 'sub', options: HOUSING_OPTIONS, oodle: [{ link1: 'housing', link2: 'sublets' }] },
            {
                id: 25, name: 'vacation rentals', code: 'vac', options: HOUSING_OPTIONS,
                backpage: ['203'], oodle: [{ link1: 'housing', link2: 'vacation-rentals' }],
            },
            { id: 202, name: 'wanted: apts', code: 'hou' },
            { id: 203, name: 'wanted: real estate', code: 'rew' },
            { id: 204, name: 'wanted: room / share', code: 'sha' },
            { id: 205, name: 'wanted: sublet / temp', code: 'sbw' },
        ],
    },
    {
        id: 30, name: 'for sale/wanted', code: 'sss', backpage: ['100'], oodle: [{ link1: 'merchandise' }],
        children: [
            { id: 301, name: 'antiques', code: 'ata' },
            { id: 302, name: 'appliances', code: 'ppa' },
            { id: 303, name: 'arts & crafts', code: 'ara' },
            { id: 304, name: 'atvs, utvs, snowmobiles', code: 'sna' },
            { id: 31, name: 'auto parts', code: 'pta', oodle: [{ link1: 'merchandise', link2: 'auto-parts' }] },
            { id: 305, name: 'auto wheels & tires', code: 'wta' },
            { id: 306, name: 'aviation', code: 'ava' },
            { id: 307, name: 'baby & kid stuff', code: 'baa' },
            { id: 308, name: 'barter', code: 'bar' },
            { id: 309, name: 'bicycle parts', code: 'bip' },
            { id: 32, name: 'bicycles', code: 'bia', backpage: ['105'], oodle: [{ link1: 'merchandise', link2: 'bicycles' }] },
            { id: 310, name: 'boat parts & accessories', code: 'bpa' },
            { id: 251, name: 'boats', code: 'boo', oodle: [{ link1: 'boats' }] },
            { id: 311, name: 'books & magazines', code: 'bka' },
            { id: 312, name: 'business', code: 'bfa' },
            { id: 52, name: 'cars & trucks', code: 'cta', options: VEHICLE_OPTIONS, backpage: ['101'], oodle: [{ link1: 'cars' }] },
            { id: 321, name: 'cars & trucks - by dealer', code: 'ctd', options: VEHICLE_OPTIONS, backpage: ['101'], oodle: [{ link1: 'cars' }] },
            { id: 320, name: 'cars & trucks - by owner', code: 'cto', options: VEHICLE_OPTIONS, backpage: ['101'], oodle: [{ link1: 'cars' }] },
            { id: 313, name: 'cds / dvds / vhs', code: 'ema' },
            { id: 314, name: 'cell phones', code: 'moa' },
            { id: 315, name: 'clothing & accessories', code: 'cla' },
            { id: 316, name: 'collectibles', code: 'cba' },
            { id: 317, name: 'computer parts', code: 'syp' },
            { id: 318, name: 'computers', code: 'sya' },
            { id: 34, name: 'electronics', code: 'ela', backpage: ['104'], oodle: [{ link1: 'merchandise', link2: 'electronics' }] },
            { id: 319, name: 'farm & garden', code: 'gra' },
            { id: 323, name: 'free stuff', code: 'zip' },
            { id: 35, name: 'furniture', code: 'fua', backpage: ['103'], oodle: [{ link1: 'merchandise', link2: 'furniture' }] },
            { id: 324, name: 'garage & moving sales', code: 'gms' },
            { id: 325, name: 'general for sale', code: 'foa' },
            { id: 326, name: 'health and beauty', code: 'haa' },
            { id: 327, name: 'heavy equipment', code: 'hva' },
            { id: 328, name: 'household items', code: 'hsa' },
            { id: 329, name: 'jewelry', code: 'jwa' },
            { id: 330, name: 'materials', code: 'maa' },
            { id: 331, name: 'motorcycle parts & accessories', code: 'mpa' },
            { id: 322, name: 'motorcycles', code: 'mca', options: VEHICLE_OPTIONS, backpage: ['102'], oodle: [{ link1: 'motorcycles' }] },
            { id: 332, name: 'musical instruments', code: 'msa' },
            { id: 333, name: 'photo / video', code: 'pha' },
            { id: 334, name: 'recreational vehicles', code: 'rva' },
            { id: 335, name: 'sporting goods', code: 'sga' },
            { id: 336, name: 'tickets', code: 'tia' },
            { id: 337, name: 'tools', code: 'tla' },
            { id: 338, name: 'toys & games', code: 'taa' },
            { id: 339, name: 'trailers', code: 'tra' },
            { id: 340, name: 'video gaming', code: 'vga' },
            { id: 341, name: 'wanted', code: 'waa' },
        ],
    },
    {
        id: 40, name: 'jobs', code: 'jjj', backpage: ['400'], oodle: [{ link1: 'jobs' }],
        children: [
            { id: 401, name: 'accounting / finance', code: 'acc' },
            { id: 41, name: 'admin / office', code: 'ofc', backpage: ['401'], oodle: [{ link1: 'jobs', link2: 'administrative' }] },
            { id: 402, name: 'architect / engineer / cad', code: 'egr' },
            { id: 403, name: 'art / media / design', code: 'med' },
            { id: 404, name: 'business / mgmt', code: 'bus' },
            { id: 42, name: 'customer service', code: 'csr', oodle: [{ link1: 'jobs', link2: 'customer-service' }] },
            { id: 405, name: 'education / teaching', code: 'edu' },
            { id: 406, name: 'et cetera', code: 'etc' },
            { id: 407, name: 'food / beverage / hospitality', code: 'fbh' },
            { id: 408, name: 'general labor', code: 'lab' },
            { id: 409, name: 'government', code: 'gov' },
            { id: 410, name: 'healthcare', code: 'hea' },
            { id: 411, name: 'human resource', code: 'hum' },
            { id: 412, name: 'legal / paralegal', code: 'lgl' },
            { id: 413, name: 'manufacturing', code: 'mnu' },
            { id: 414, name: 'marketing / advertising / pr', code: 'mar' },
            { id: 415, name: 'nonprofit', code: 'npo' },
            { id: 416, name: 'real estate', code: 'rej' },
            { id: 417, name: 'retail / wholesale', code: 'ret' },
            { id: 418, name: 'sales', code: 'sls' },
            { id: 419, name: 'salon / spa / fitness', code: 'spa' },
            { id: 420, name: 'science / biotech', code: 'sci' },
            { id: 421, name: 'security', code: 'sec' },
            { id: 44, name: 'skilled trade / craft', code: 'trd', oodle: [{ link1: 'jobs', link2: 'skilled-trade' }] },
            { id: 43, name: 'software / qa / dba', code: 'sof', backpage: ['402'], oodle: [{ link1: 'jobs', link2: 'software' }] },
            { id: 422, name: 'systems / networking', code: 'sad' },
            { id: 423, name: 'technical support', code: 'tch' },
            { id: 424, name: 'transportation', code: 'trp' },
            { id: 425, name: 'tv / film / video / radio', code: 'tfr' },
            { id: 426, name: 'web / html / info design', code: 'web' },
            { id: 427, name: 'writing / editing', code: 'wri' },
        ],
    },
    {
        id: 50, name: 'personals', code: 'ppp', oodle: [{ link1: 'personals' }],
        children: [
            { id: 53, name: 'missed connections', code: 'mis' },
            { id: 51, name: 'strictly platonic', code: 'stp', oodle: [{ link1: 'personals', link2: 'friendship' }] },
        ],
    },
    {
        id: 60, name: 'gigs', code: 'ggg',
        children: [
            { id: 61, name: 'computer gigs', code: 'cpg', options: GIGS_OPTIONS },
            { id: 62, name: 'creative gigs', code: 'crg', options: GIGS_OPTIONS },
            { id: 601, name: 'crew gigs', code: 'cwg', options: GIGS_OPTIONS },
            { id: 602, name: 'domestic gigs', code: 'dmg', options: GIGS_OPTIONS },
            { id: 603, name: 'event gigs', code: 'evg', options: GIGS_OPTIONS },
            { id: 63, name: 'labor gigs', code: 'lbg', options: GIGS_OPTIONS },
            { id: 604, name: 'talent gigs', code: 'tlg', options: GIGS_OPTIONS },
            { id: 605, name: 'writing gigs', code: 'wrg', options: GIGS_OPTIONS },
        ],
    },
    {
        id: 70, name: 'services', code: 'bbb',
        children: [
            { id: 701, name: 'automotive services', code: 'aos' },
            { id: 702, name: 'beauty services', code: 'bts' },
            { id: 703, name: 'cell phone / mobile services', code: 'cms' },
            { id: 704, name: 'computer services', code: 'cps' },
            { id: 705, name: 'creative services', code: 'crs' },
            { id: 706, name: 'cycle services', code: 'cys' },
            { id: 707, name: 'event services', code: 'evs' },
            { id: 708, name: 'farm & garden services', code: 'fgs' },
            { id: 709, name: 'financial services', code: 'fns' },
            { id: 710, name: 'household services', code: 'hss' },
            { id: 711, name: 'labor / hauling / moving', code: 'lbs' },
            { id: 712, name: 'legal services', code: 'lgs' },
            { id: 713, name: 'lessons & tutoring', code: 'lss' },
            { id: 714, name: 'marine services', code: 'mas' },
            { id: 197, name: 'pet services', code: 'pas' },
            { id: 715, name: 'real estate services', code: 'rts' },
            { id: 716, name: 'skilled trade services', code: 'sks' },
            { id: 717, name: 'small biz ads', code: 'biz' },
            { id: 718, name: 'travel / vacation services', code: 'trv' },
            { id: 719, name: 'writing / editing / translation', code: 'wet' },
        ],
    },
];

function escapeXml(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function attributes(item) {
    return Object.entries(item)
        .map(([key, value]) => ` ${key}="${escapeXml(value)}"`)
        .join('');
}

function writeCategory(out, category, parentId, indent, elementName, knownOptions) {
    const inner = `${indent}  `;
    const type = parentId === 0 ? 1 : 0;
    out.push(`${indent}<${elementName} id="${category.id}" parent_id="${parentId}" name="${escapeXml(category.name)}">`);
    const options = category.options || [];
    const links = category.links || [];
    for (const name of options) {
        if (!knownOptions.has(name)) {
            throw new Error(`The option ${name} of ${category.name} is not in SearchOptions.cur`);
        }
    }
    if (!options.length && !links.length) {
        out.push(`${inner}<craigslist link="${category.code}" type="${type}"/>`);
    } else {
        out.push(`${inner}<craigslist link="${category.code}" type="${type}">`);
        if (options.length) {
            out.push(`${inner}  <options>`);
            options.forEach((name) => out.push(`${inner}    <option>${name}</option>`));
            out.push(`${inner}  </options>`);
        }
        if (links.length) {
            out.push(`${inner}  <links>`);
            links.forEach((link) => out.push(`${inner}    <link${attributes(link)}/>`));
            out.push(`${inner}  </links>`);
        }
        out.push(`${inner}</craigslist>`);
    }
    const backpage = category.backpage || [];
    out.push(backpage.length ? `${inner}<backpage>${backpage.map((id) => `<item link="${id}"/>`).join('')}</backpage>` : `${inner}<backpage/>`);
    const oodle = category.oodle || [];
    out.push(oodle.length ? `${inner}<oodle>${oodle.map((item) => `<item${attributes(item)}/>`).join('')}</oodle>` : `${inner}<oodle/>`);
    out.push(`${inner}<ebay/>`);
    out.push(`${inner}<carscom/>`);
    for (const child of category.children || []) {
        writeCategory(out, child, category.id, inner, 'place', knownOptions);
    }
    out.push(`${indent}</${elementName}>`);
}

function main() {
    const knownOptions = new Set();
    const pattern = /<option [^>]*name="([^"]+)"/g;
    const optionsText = fs.readFileSync(OPTIONS_FILE, 'utf8');
    for (let m = pattern.exec(optionsText); m; m = pattern.exec(optionsText)) {
        knownOptions.add(m[1]);
    }

    const ids = new Set();
    const codes = new Set();
    const check = (category) => {
        if (ids.has(category.id)) {
            throw new Error(`The category id ${category.id} is used twice`);
        }
        if (codes.has(category.code)) {
            throw new Error(`The Craigslist code ${category.code} is used twice`);
        }
        ids.add(category.id);
        codes.add(category.code);
        (category.children || []).forEach(check);
    };
    CATEGORIES.forEach(check);

    const out = [
        '<?xml version="1.0" encoding="utf-8"?>',
        '<!-- The categories tree, made by scripts/refdata/make-categories.js. Top-level categories carry',
        '     the Craigslist type 1; their children are searched. Per site: "craigslist" (the category',
        '     path code, with alternatives for some places under "links" and the search options it offers',
        '     under "options"), "backpage" (ids of cats-bckpg.cur), "oodle" (section host label and path',
        '     segment), "ebay" and "carscom". -->',
        '<categories>',
    ];
    for (const category of CATEGORIES) {
        writeCategory(out, category, 0, '  ', 'category', knownOptions);
    }
    out.push('</categories>');
    fs.writeFileSync(OUTPUT, out.join('\n') + '\n');
    console.log(`${ids.size} categories written to ${path.relative(process.cwd(), OUTPUT)}`);
}

main();
