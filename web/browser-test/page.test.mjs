// The page in headless Chromium, against the native program: for a table of
// screens and switch sets, the BMP the page downloads and the lines it shows
// are what tavo itself writes and prints for the same file and switches;
// from a server on 127.0.0.1 and from file://. Then the .zip, the PNG, the
// sizes, many files at once, keyboard and phone.
//
// Set by the web preset's test: TAVO_PAGE (the built index.html),
// TAVO_NATIVE (the program), TAVO_SOURCE_DIR, TAVO_WEB_MODULES (the npm
// packages), TAVO_SCREENSHOT (where the picture of the page goes);
// TAVO_CHROMIUM, when the browser is not the chromium on PATH.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, truncateSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {after, before, describe, it} from 'node:test';
import {pathToFileURL} from 'node:url';

import {launchBrowser, npmModule, serveFolder} from './browser.mjs';
import * as formats from './formats.mjs';

const environment = (name) => {
    const value = process.env[name];
    assert.ok(value, `${name} is not set: run the test through ctest --preset web`);
    return value;
};
const pagePath = environment('TAVO_PAGE');
const native = environment('TAVO_NATIVE');
const sourceDir = environment('TAVO_SOURCE_DIR');
assert.ok(existsSync(native), `no native program at ${native}: cmake --preset release && cmake --build --preset release`);
const {unzipSync} = npmModule('fflate');
const {PNG} = npmModule('pngjs');

const work = mkdtempSync(join(tmpdir(), 'tavo-web-test-'));
after(() => rmSync(work, {recursive: true, force: true}));

// Pseudo-random bytes, the same every run.
function randomBytes(count, seed) {
    const bytes = Buffer.alloc(count);
    let state = seed >>> 0 || 1;
    for (let i = 0; i < count; ++i) {
        state ^= state << 13; state >>>= 0;
        state ^= state >>> 17;
        state ^= state << 5; state >>>= 0;
        bytes[i] = state >>> 24;
    }
    return bytes;
}

// A +3DOS file: the 128-byte header ("PLUS3DOS", 0x1A, issue and version,
// the file's length, a +3 BASIC header for CODE at 16384, and at byte 127
// the sum of bytes 0 to 126 modulo 256), then the dump.
function plus3dos(dump) {
    const header = Buffer.alloc(128);
    header.write('PLUS3DOS\x1a', 0, 'latin1');
    header[9] = 1;
    header.writeUInt32LE(128 + dump.length, 11);
    header[15] = 3;
    header.writeUInt16LE(dump.length, 16);
    header.writeUInt16LE(16384, 18);
    let sum = 0;
    for (let i = 0; i < 127; ++i)
        sum += header[i];
    header[127] = sum & 0xff;
    return Buffer.concat([header, dump]);
}

const testcard = readFileSync(join(sourceDir, 'examples', 'testcard.scr'));
const sample = readFileSync(join(sourceDir, 'examples', 'sample.scr'));
const screens = [
    {name: 'testcard.scr', bytes: testcard},
    {name: 'sample.scr', bytes: sample},
    {name: 'экран 6144.scr', bytes: testcard.subarray(0, 6144)},     // the bitmap alone; a name not in ASCII
    {name: 'plus3.scr', bytes: plus3dos(sample)},
    {name: 'one-byte.scr', bytes: Buffer.from([0x42])},               // no screen
    {name: 'ten-thousand.scr', bytes: randomBytes(10000, 14)},   // a .scr of any size, by tavo's rules
];
const switchSets = [[], ['-i'], ['-w'], ['-b'], ['-n'], ['-i', '-w'], ['-w', '-b'], ['-b', '-n']];
const switchLabels = {'-i': 'Inverse', '-w': 'Black-white', '-b': 'Bright on', '-n': 'Bright off'};

// What the program does with the file under this name (none: no such
// file): the lines it prints after the banner (two empty lines, the contact
// address, the title, an empty line), without the usage tail of a failed
// run, and the BMP it leaves after exit status 0 (null after 1).
const nativeRuns = new Map();
function runNative(name, bytes, switches) {
    const key = JSON.stringify([name, bytes?.length, bytes?.subarray(0, 64).toString('hex'), switches]);
    if (nativeRuns.has(key))
        return nativeRuns.get(key);
    const folder = mkdtempSync(join(work, 'run-'));
    if (bytes !== null)
        writeFileSync(join(folder, name), bytes);
    const run = spawnSync(native, [...switches, name], {cwd: folder, encoding: 'utf8', timeout: 10000});
    assert.ok(run.status === 0 || run.status === 1, `${native} ${switches.join(' ')} ${name}: ${run.error ?? run.status}`);
    let lines = run.stdout.split('\n').slice(5).join('\n');
    if (run.status === 1)
        lines = lines.slice(0, lines.lastIndexOf('Error in Parametrs!'));
    const result = {lines, bmp: run.status === 0 ? readFileSync(join(folder, `${name}.bmp`)) : null};
    rmSync(folder, {recursive: true});
    nativeRuns.set(key, result);
    return result;
}

// The colours of a BMP's pixels, read as the format says (4 bits a pixel,
// palette of blue, green, red, 0 at 54, rows bottom-up from offset 118), as
// RGBA rows top-down.
function bmpPixels(bmp) {
    assert.equal(bmp.length, 24694);
    const rgba = Buffer.alloc(256 * 192 * 4);
    for (let y = 0; y < 192; ++y)
        for (let x = 0; x < 256; ++x) {
            const byte = bmp[118 + (191 - y) * 128 + (x >> 1)];
            const index = x & 1 ? byte & 15 : byte >> 4;
            const at = (y * 256 + x) * 4;
            rgba[at] = bmp[54 + index * 4 + 2];
            rgba[at + 1] = bmp[54 + index * 4 + 1];
            rgba[at + 2] = bmp[54 + index * 4];
            rgba[at + 3] = 255;
        }
    return rgba;
}

// The longest any wait of the test waits, except for the conversion of
// many files (conversionLimit).
const waitLimit = 5000;
const conversionLimit = 20000;

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The page, ready, with every error and every request it makes recorded.
async function openPage(url, options = {}) {
    const context = await browser.newContext({acceptDownloads: true, ...options});
    // Every wait fails within seconds: a page that is stuck fails its test
    // at once, rather than the whole run at its time limit.
    context.setDefaultTimeout(waitLimit);
    const page = await context.newPage();
    const problems = [];
    const requests = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
        if (message.type() === 'error' || message.type() === 'warning')
            problems.push(`console ${message.type()}: ${message.text()}`);
    });
    page.on('request', (request) => requests.push(request.url()));
    await page.goto(url);
    await page.locator('body[data-ready="true"]').waitFor();
    return {page, problems, requests, close: () => context.close()};
}

async function chooseFiles(page, files) {
    await page.locator('input[type="file"][multiple]').setInputFiles(
        files.map(({name, bytes}) => ({name, mimeType: 'application/octet-stream', buffer: bytes})));
    await waitForConversions(page);
}

// Every file read and every entry converted with the switches as they are.
async function waitForConversions(page) {
    await page.waitForFunction(() => document.getElementById('results').getAttribute('aria-busy') !== 'true' &&
        document.querySelector('[data-state="reading"]') === null && document.querySelectorAll('[data-name]').length > 0,
    undefined, {timeout: conversionLimit});
}

// The picture of an entry, loaded (an entry near the screen has its
// picture, loaded).
async function loadedPicture(page, name) {
    await item(page, name).evaluate((element) => element.scrollIntoView({block: 'center', inline: 'center'}));
    const image = item(page, name).locator('img');
    await page.waitForFunction((element) => element.complete && element.naturalWidth === 256, await image.elementHandle());
    return image;
}

// The switches set as a user sets them, then every entry converted again.
// Bright on and Bright off exclude each other in the page: both at once
// (as a restored form may hold them) are set past that, and must give
// what the program gives.
async function setSwitches(page, switches) {
    if (switches.includes('-b') && switches.includes('-n')) {
        await page.evaluate((ids) => {
            for (const [id, on] of ids)
                document.getElementById(id).checked = on;
            document.getElementById('bright-on').dispatchEvent(new Event('change'));
        }, Object.entries({'-i': 'inverse', '-w': 'black-white', '-b': 'bright-on', '-n': 'bright-off'})
            .map(([letter, id]) => [id, switches.includes(letter)]));
    } else {
        for (const [letter, label] of Object.entries(switchLabels))
            await page.getByLabel(label, {exact: true}).setChecked(switches.includes(letter));
    }
    await waitForConversions(page);
}

async function download(page, click) {
    const [file] = await Promise.all([page.waitForEvent('download'), click()]);
    return {name: file.suggestedFilename(), bytes: readFileSync(await file.path())};
}

const item = (page, name) => page.locator(`[data-name="${name}"]`);

for (const origin of ['server', 'file']) {
    describe(`the page ${origin === 'server' ? 'served from 127.0.0.1' : 'opened from file://'}`, () => {
        let server;
        let address;
        const sessions = [];
        const open = async () => {
            const session = await openPage(address);
            sessions.push(session);
            return session;
        };
        before(async () => {
            if (origin === 'server')
                server = await serveFolder(dirname(pagePath));
            address = origin === 'server' ? server.url : pathToFileURL(pagePath).href;
        });
        after(async () => {
            await Promise.all(sessions.map((session) => session.close()));
            await server?.close();
        });

        // A page of its own for each switch set: Chromium lets one page
        // download only so many files in a row.
        it('converts every screen with every switch set as the program does, byte for byte', {timeout: 240000}, async (t) => {
            for (const switches of switchSets) {
                await t.test(`switches: ${switches.join(' ') || 'none'}`, async () => {
                    const {page} = await open();
                    await chooseFiles(page, screens);
                    await setSwitches(page, switches);   // each change converts everything again
                    for (const {name, bytes} of screens) {
                        const expected = runNative(name, bytes, switches);
                        const element = item(page, name);
                        assert.equal(await element.locator('pre').textContent(), expected.lines, `${name}: the lines`);
                        const link = element.locator(`a[download="${name}.bmp"]`);
                        if (expected.bmp === null) {
                            assert.equal(await link.count(), 0, `${name}: the program writes no BMP, the page offers one`);
                            assert.equal(await element.locator('img').count(), 0, `${name}: a picture of no BMP`);
                            continue;
                        }
                        assert.equal(await element.locator('img').count(), 1, `${name}: no picture`);
                        const bmp = await download(page, () => link.click());
                        assert.equal(bmp.name, `${name}.bmp`);
                        assert.ok(bmp.bytes.equals(expected.bmp), `${name} ${switches.join(' ')}: the BMP differs`);
                    }
                });
            }
        });

        it('downloads all the BMP files in one .zip, and the screen that failed is not in it', {timeout: 60000}, async () => {
            const {page} = await open();
            await chooseFiles(page, screens);
            await setSwitches(page, ['-w', '-b']);
            const zip = await download(page, () => page.getByRole('button', {name: 'Download all (.zip)'}).click());
            assert.match(zip.name, /\.zip$/);
            const entries = unzipSync(new Uint8Array(zip.bytes));
            const converted = screens.filter(({name, bytes}) => runNative(name, bytes, ['-w', '-b']).bmp !== null);
            assert.deepEqual(Object.keys(entries).sort(), converted.map(({name}) => `${name}.bmp`).sort());
            for (const {name, bytes} of converted)
                assert.ok(Buffer.from(entries[`${name}.bmp`]).equals(runNative(name, bytes, ['-w', '-b']).bmp), name);
        });

        it('makes a PNG of the picture, pixel for pixel', {timeout: 60000}, async () => {
            const {page} = await open();
            await chooseFiles(page, [{name: 'testcard.scr', bytes: testcard}]);
            await setSwitches(page, ['-b']);
            const png = await download(page, () => item(page, 'testcard.scr').getByRole('button', {name: /png/i}).click());
            assert.equal(png.name, 'testcard.scr.png');
            const picture = PNG.sync.read(png.bytes);
            assert.equal(`${picture.width}x${picture.height}`, '256x192');
            assert.ok(Buffer.from(picture.data).equals(bmpPixels(runNative('testcard.scr', testcard, ['-b']).bmp)));
        });

        it('fetches nothing and reports no error', () => {
            assert.ok(sessions.length > 0);
            for (const {requests, problems} of sessions) {
                assert.deepEqual(requests.filter((url) => url !== address && !/^(blob|data):/.test(url)), []);
                assert.deepEqual(problems, []);
            }
            if (server)
                assert.deepEqual(server.asked, sessions.map(() => '/'));
        });
    });
}

describe('the page with many files', () => {
    it('converts 200 screens dropped at once, each as the program does', {timeout: 180000}, async () => {
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        const dropped = Array.from({length: 200}, (_, i) => ({
            name: `screen-${String(i).padStart(3, '0')}.scr`,
            bytes: randomBytes(i % 10 === 9 ? 6144 : 6912, 1000 + i),
        }));
        dropped[199].name = dropped[0].name;   // two files of one name, from two folders
        await page.evaluate((files) => {
            const transfer = new DataTransfer();
            for (const {name, data} of files)
                transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
            document.querySelector('main').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        }, dropped.map(({name, bytes}) => ({name, data: bytes.toString('base64')})));
        await waitForConversions(page);
        assert.match(await page.getByRole('status').textContent(), /^200 files: 200 converted\.$/);

        const shown = await page.locator('[data-name]').evaluateAll((elements) =>
            elements.map((element) => [element.dataset.name, element.querySelector('pre').textContent]));
        assert.deepEqual(shown, dropped.map(({name, bytes}) => [name, runNative(name, bytes, []).lines]));

        // Every BMP, in the .zip; the second file of a name under a number.
        const zip = unzipSync(new Uint8Array((await download(page, () => page.getByRole('button', {name: 'Download all (.zip)'}).click())).bytes));
        const zipName = (i) => (i === 199 ? `${dropped[i].name} (2).bmp` : `${dropped[i].name}.bmp`);
        assert.deepEqual(Object.keys(zip).sort(), dropped.map((_, i) => zipName(i)).sort());
        for (const [i, {name, bytes}] of dropped.entries())
            assert.ok(Buffer.from(zip[zipName(i)]).equals(runNative(name, bytes, []).bmp), `${zipName(i)} differs`);

        // An entry near the screen has its picture and PNG button; one far
        // from it has neither until it comes near, and gives them back
        // when it leaves.
        const heavy = (element) => [element.querySelectorAll('img').length, element.querySelectorAll('button.png').length];
        const first = page.locator('[data-name]').first();
        const lastEntry = page.locator('[data-name]').last();
        assert.deepEqual([await first.evaluate(heavy), await lastEntry.evaluate(heavy)], [[1, 1], [0, 0]]);
        await lastEntry.evaluate((element) => element.scrollIntoView({block: 'center'}));
        await page.waitForFunction((element) => element.querySelector('img')?.complete && element.querySelector('button.png') !== null,
            await lastEntry.elementHandle());
        assert.deepEqual(await first.evaluate(heavy), [0, 0]);
        const png = await download(page, () => lastEntry.locator('button.png').click());
        assert.equal(png.name, `${dropped[199].name} (2).png`);

        // The last one's own link, far below the screen.
        await page.evaluate(() => window.scrollTo(0, 0));
        const last = lastEntry.locator('a[download]');
        const bmp = await download(page, () => last.click());
        assert.ok(bmp.bytes.equals(runNative(dropped[199].name, dropped[199].bytes, []).bmp));
        assert.deepEqual(problems, []);
        await close();
    });
});

describe('the page with a file it cannot read', () => {
    // Gone before the browser looked at its size (it then seems empty), or
    // after: a screen dump, a tape and a snapshot alike.
    const gone = ['gone.scr', 'gone.tap', 'gone.sna'];
    for (const sizeSeen of [false, true]) {
        it(`says so as the program does for a missing file, and converts the others (size ${sizeSeen ? '' : 'not '}seen)`, {timeout: 60000}, async () => {
            const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
            // Files on disk, chosen (in an input of the test's own, so that the
            // page does not read them yet); then some are removed, and the page
            // gets them.
            const folder = mkdtempSync(join(work, 'chosen-'));
            const files = {'before.scr': testcard, 'gone.scr': testcard, 'gone.tap': containerCases[1].bytes,
                'gone.sna': formats.sna48(ram48(screenA)), 'after.scr': testcard};
            const paths = Object.keys(files).map((name) => join(folder, name));
            for (const [name, bytes] of Object.entries(files))
                writeFileSync(join(folder, name), bytes);
            const chooser = await page.evaluateHandle(() => Object.assign(document.createElement('input'), {type: 'file', multiple: true}));
            await chooser.setInputFiles(paths);
            if (sizeSeen)
                assert.deepEqual(await chooser.evaluate((chosen) => [...chosen.files].map((file) => file.size)), Object.values(files).map(({length}) => length));
            for (const name of gone)
                rmSync(join(folder, name));
            await page.evaluate((chosen) => {
                const input = document.querySelector('input[type="file"]');
                input.files = chosen.files;
                input.dispatchEvent(new Event('change'));
            }, chooser);
            await waitForConversions(page);
            for (const name of gone) {
                assert.equal(await item(page, name).count(), 1, name);
                assert.equal(await item(page, name).getAttribute('data-state'), 'failed', name);
                assert.equal(await item(page, name).locator('pre').textContent(), runNative(name, null, []).lines, name);
                assert.match(await item(page, name).locator('.why').textContent(), /could not read this file\. It was moved, removed or changed/, name);
                assert.equal(await item(page, name).locator('a[download]').count(), 0, name);
            }
            for (const name of ['before.scr', 'after.scr']) {
                assert.equal(await item(page, name).getAttribute('data-state'), 'converted', name);
                assert.equal(await item(page, name).locator('pre').textContent(), runNative(name, testcard, []).lines, name);
            }
            assert.deepEqual(problems, []);
            await close();
        });
    }
});

describe('the page at each size, by keyboard, on a phone', () => {
    it('shows the picture at 1×, 2× and 3× with every pixel a sharp square', {timeout: 60000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href, {viewport: {width: 1280, height: 1200}});
        await chooseFiles(page, [{name: 'testcard.scr', bytes: testcard}]);
        const expected = bmpPixels(runNative('testcard.scr', testcard, []).bmp);
        for (const zoom of [1, 2, 3]) {
            await page.getByLabel(`${zoom}×`, {exact: true}).check();
            const image = await loadedPicture(page, 'testcard.scr');
            const box = await image.boundingBox();
            assert.deepEqual([box.width, box.height], [256 * zoom, 192 * zoom]);
            // The picture lies on whole device pixels, at most one off its box.
            const shot = PNG.sync.read(await page.screenshot({
                clip: {x: Math.round(box.x) - 1, y: Math.round(box.y) - 1, width: box.width + 2, height: box.height + 2}}));
            assert.deepEqual([shot.width, shot.height], [box.width + 2, box.height + 2], `${zoom}×: the picture is not all in view`);
            const wrongAt = (dx, dy) => {
                for (let y = 0; y < box.height; ++y)
                    for (let x = 0; x < box.width; ++x) {
                        const shown = shot.data.readUIntBE(((y + dy) * shot.width + x + dx) * 4, 3);
                        if (shown !== expected.readUIntBE((Math.floor(y / zoom) * 256 + Math.floor(x / zoom)) * 4, 3))
                            return `(${x}, ${y})`;
                    }
                return null;
            };
            const offsets = [[1, 1], [0, 1], [1, 0], [2, 1], [1, 2], [0, 0], [2, 2], [0, 2], [2, 0]];
            const wrong = offsets.map(([dx, dy]) => wrongAt(dx, dy));
            assert.ok(wrong.includes(null), `${zoom}×: pixels not the BMP's, first at ${wrong[0]}`);
        }
        await close();
    });

    it('has a name for every control, and Tab goes through them in reading order', {timeout: 60000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href);
        await chooseFiles(page, [{name: 'sample.scr', bytes: sample}]);
        for (const label of [...Object.values(switchLabels), 'Screen files', 'A whole folder', '1×', '2×', '3×', 'PNG size', 'The .zip holds'])
            assert.equal(await page.getByLabel(label, {exact: true}).count(), 1, label);
        // From the first control on, wherever the pick left the browser's
        // starting point for Tab.
        await page.getByLabel('Screen files', {exact: true}).focus();
        const focusedName = () => page.evaluate(() => {
            const focused = document.activeElement;
            return focused.labels?.[0]?.textContent ?? focused.getAttribute('aria-label') ?? focused.textContent;
        });
        const reached = [await focusedName()];
        for (let i = 0; i < 14; ++i) {
            await page.keyboard.press('Tab');
            reached.push(await focusedName());
        }
        assert.deepEqual(reached.slice(0, 13), ['Screen files', 'A whole folder', 'Inverse', 'Black-white', 'Bright on', 'Bright off', '2×',
            'PNG size', 'The .zip holds', 'Download all (.zip)', 'Clear the list', 'Download sample.scr.bmp', 'Download sample.scr.png']);
        await close();
    });

    it('fits a phone\'s width: the page never scrolls sideways, at any size', {timeout: 60000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href, {viewport: {width: 360, height: 740}, isMobile: true, hasTouch: true});
        await chooseFiles(page, [{name: 'testcard.scr', bytes: testcard}, {name: 'one-byte.scr', bytes: Buffer.from([1])}]);
        assert.equal(await page.getByLabel('1×', {exact: true}).isChecked(), true, 'a narrow screen starts at 1×');
        for (const zoom of [1, 3]) {
            await page.getByLabel(`${zoom}×`, {exact: true}).check();
            const width = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
            assert.ok(width[0] <= width[1], `${zoom}×: the page is ${width[0]} px wide on a ${width[1]} px screen`);
        }
        await close();
    });
});

describe('the picture of the page', () => {
    it('shows two screens at 2×', {timeout: 60000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href, {viewport: {width: 1180, height: 800}});
        await chooseFiles(page, [{name: 'sample.scr', bytes: sample}, {name: 'testcard.scr', bytes: testcard}]);
        await page.getByLabel('2×', {exact: true}).check();
        for (const name of ['sample.scr', 'testcard.scr'])
            assert.equal(await (await loadedPicture(page, name)).evaluate((image) => image.width), 512, name);
        await page.evaluate(() => window.scrollTo(0, 0));
        const screenshot = process.env.TAVO_SCREENSHOT;
        if (screenshot) {
            // The whole page in view: entries off the screen are not drawn.
            await page.setViewportSize({width: 1180, height: await page.evaluate(() => document.documentElement.scrollHeight)});
            for (const name of ['sample.scr', 'testcard.scr'])
                await loadedPicture(page, name);
            mkdirSync(dirname(screenshot), {recursive: true});
            await page.screenshot({path: screenshot, fullPage: true});
        }
        await close();
    });
});

// ---- Tapes and snapshots -------------------------------------------------

// Screens that differ everywhere, so that one taken for another shows; RAM
// around them of other bytes, so that a screen read from the wrong place
// shows too. Tapes hold them in blocks no header names, where tavo-screens
// takes noise for packed or encrypted data, no screen: so they are
// pictures, their attributes in rows of one value each.
const pictureBytes = (seed, first) => {
    const bytes = randomBytes(6912, seed);
    for (let i = 6144; i < 6912; ++i)
        bytes[i] = (first + Math.floor((i - 6144) / 32)) & 0x3f;
    return bytes;
};
const screenA = testcard;
const screenB = pictureBytes(71, 24);
const screenC = pictureBytes(72, 48);
const ram48 = (screen) => Buffer.concat([screen, randomBytes(3 * formats.pageSize - 6912, 73)]);
const bank = (screen, seed) => Buffer.concat([screen, randomBytes(formats.pageSize - 6912, seed)]);
// The eight banks of a 128K machine: A at the start of bank 5, B of bank 7.
const banks128 = Array.from({length: 8}, (_, i) =>
    (i === 5 ? bank(screenA, 80) : i === 7 ? bank(screenB, 87) : randomBytes(formats.pageSize, 80 + i)));
// The same as .z80 pages, numbered bank + 3.
const z80Pages = Object.fromEntries(banks128.map((bytes, i) => [i + 3, bytes]));

const {tapeBlock, headerBlock, tzxBlocks: t, pzxBlocks: p} = formats;
const screenBlock = (screen, options) => tapeBlock(255, screen, options);
const shortData = tapeBlock(255, randomBytes(300, 74));

// Each file, and what the page must find in it, in order: a screen (its
// number, where it came from, its bytes) or a fault (in plain words).
const screenIs = (screen, origin, memory) => ({screen, origin, memory});
const faultIs = (fault) => ({fault});
const containerCases = [
    {name: 'game.tap', bytes: formats.tap([headerBlock('loading'), screenBlock(screenA), headerBlock('code', 300),
        shortData, screenBlock(screenB)]),
    found: [screenIs(1, /^From block 2, "loading"\.$/, screenA), screenIs(2, /^From block 5, which no header names\.$/, screenB)]},
    {name: 'one.tap', bytes: formats.tap([headerBlock('title'), screenBlock(screenC)]),
        found: [screenIs(1, /block 2, "title"/, screenC)]},
    {name: 'mixed.TZX', bytes: formats.tzx([t.text('a tape'), t.archiveInfo('Mixed'), t.standard(headerBlock('first')),
        t.standard(screenBlock(screenA)), t.pureTone(), t.pulses([667, 735]), t.turbo(screenBlock(screenB)),
        t.groupStart('rest'), t.pureData(headerBlock('third')), t.pureData(screenBlock(screenC)), t.groupEnd(), t.pause(0)]),
    found: [screenIs(1, /block 4, "first"/, screenA), screenIs(2, /block 7, which no header/, screenB),
        screenIs(3, /block 10, "third"/, screenC)]},
    // A header names the data block across the pulses, pause and browse
    // point between; block 1 is the PZXT header.
    {name: 'Tape.PZX', bytes: formats.pzx([p.pulses(), p.data(headerBlock('pzx one')), p.pulses(), p.pause(3500), p.data(screenBlock(screenC)),
        p.browse('part two'), p.pulses(), p.data(screenBlock(screenB)), p.pause(0)]),
    found: [screenIs(1, /^From block 6, "pzx one"\.$/, screenC), screenIs(2, /^From block 9, which no header names\.$/, screenB)]},
    {name: 'damaged.tap', bytes: Buffer.concat([formats.tap([screenBlock(screenA), screenBlock(screenB, {badChecksum: true})]),
        Buffer.from([0x10, 0x27, 255, 1, 2])]),
    found: [screenIs(1, /block 1,/, screenA), faultIs(/^Block 2 .*checksum is wrong/), faultIs(/^Block 3 says it is 10,000 bytes long, past the end/)]},
    {name: 'unknown.tzx', bytes: formats.tzx([t.standard(screenBlock(screenA)), t.unknown(0x99), t.standard(screenBlock(screenB))]),
        found: [screenIs(1, /block 1,/, screenA), faultIs(/^Block 2 \(ID 0x99\) is of a kind the \.tzx format does not describe/)]},
    {name: 'no-screen.tap', bytes: formats.tap([headerBlock('code', 300), shortData]), found: [faultIs(/holds no screen/)]},
    {name: 'not-a-tape.tzx', bytes: Buffer.from('ZXTape?\x1a\x01\x14', 'latin1'), found: [faultIs(/does not start with "ZXTape!"/)]},
    {name: '48k.sna', bytes: formats.sna48(ram48(screenA)), found: [screenIs(1, /RAM bank 5\.$/, screenA)]},
    // 128K: bank 3 paged in and the shadow screen on show; bank 7 paged in
    // and on show; bank 2 paged in (saved twice) with the shadow screen;
    // bank 0 paged in and the usual screen.
    {name: 'SHADOW.SNA', bytes: formats.sna128(banks128, 0x08 | 3), found: [screenIs(1, /RAM bank 7\.$/, screenB)]},
    {name: 'paged-7.sna', bytes: formats.sna128(banks128, 0x08 | 7), found: [screenIs(1, /RAM bank 7/, screenB)]},
    {name: 'paged-2.sna', bytes: formats.sna128(banks128, 0x08 | 2), found: [screenIs(1, /RAM bank 7/, screenB)]},
    {name: 'usual-128.sna', bytes: formats.sna128(banks128, 0x10), found: [screenIs(1, /RAM bank 5/, screenA)]},
    {name: 'short.sna', bytes: formats.sna48(ram48(screenA)).subarray(0, 40000), found: [faultIs(/this file is 40,000 bytes/)]},
    {name: 'v1.z80', bytes: formats.z80v1(ram48(screenA), {packed: true}), found: [screenIs(1, /RAM bank 5/, screenA)]},
    {name: 'v1-plain.z80', bytes: formats.z80v1(ram48(screenC), {packed: false}), found: [screenIs(1, /RAM bank 5/, screenC)]},
    {name: 'v3-128.z80', bytes: formats.z80v3(z80Pages, {mode: 4, port: 0x08, packed: true}), found: [screenIs(1, /RAM bank 7/, screenB)]},
    {name: 'v3-48.z80', bytes: formats.z80v3({4: bank(screenC, 90), 5: randomBytes(formats.pageSize, 91), 8: bank(screenA, 92)},
        {mode: 0, packed: false}), found: [screenIs(1, /RAM bank 5/, screenA)]},
    {name: 'v3-cut.z80', bytes: formats.z80v3(z80Pages, {mode: 4, packed: false}).subarray(0, 30000),
        found: [faultIs(/runs past the end of the file/)]},
    {name: '128.szx', bytes: formats.szx(2, Object.fromEntries(banks128.map((bytes, i) => [i, bytes])), {port: 0x08, packed: true}),
        found: [screenIs(1, /RAM bank 7/, screenB)]},
    {name: '48.szx', bytes: formats.szx(1, {5: bank(screenC, 93), 2: randomBytes(formats.pageSize, 94), 0: randomBytes(formats.pageSize, 95)},
        {packed: false}), found: [screenIs(1, /RAM bank 5/, screenC)]},
    // The machines that page as the 128K does, by the .z80 hardware modes
    // of each version (3 is a 128K in version 2, a 48K with an M.G.T.
    // interface in version 3; 9 Pentagon, 10 Scorpion) and the .szx ids
    // (7 Pentagon 128, 10 Scorpion); a packed page that ends in a run.
    {name: 'v2-128.z80', bytes: formats.z80v2(z80Pages, {mode: 3, port: 0x08, packed: true}), found: [screenIs(1, /RAM bank 7/, screenB)]},
    {name: 'v3-mode-3.z80', bytes: formats.z80v3(z80Pages, {mode: 3, port: 0x08, packed: true}), found: [screenIs(1, /RAM bank 5/, screenA)]},
    {name: 'pentagon.z80', bytes: formats.z80v3(z80Pages, {mode: 9, port: 0x08, packed: true}), found: [screenIs(1, /RAM bank 7/, screenB)]},
    {name: 'scorpion.z80', bytes: formats.z80v3(z80Pages, {mode: 10, port: 0x00, packed: true}), found: [screenIs(1, /RAM bank 5/, screenA)]},
    {name: 'run-at-end.z80', bytes: formats.z80v3({...z80Pages, 10: Buffer.concat([screenC, randomBytes(formats.pageSize - 6912 - 300, 98),
        Buffer.alloc(300, 0xe5)])}, {mode: 4, port: 0x08, packed: true}), found: [screenIs(1, /RAM bank 7/, screenC)]},
    {name: 'pentagon.szx', bytes: formats.szx(7, Object.fromEntries(banks128.map((bytes, i) => [i, bytes])), {port: 0x08, packed: true}),
        found: [screenIs(1, /RAM bank 7/, screenB)]},
    {name: 'scorpion.szx', bytes: formats.szx(10, Object.fromEntries(banks128.map((bytes, i) => [i, bytes])), {port: 0x00, packed: true}),
        found: [screenIs(1, /RAM bank 5/, screenA)]},
    // A page stream that inflates to 16,384 bytes whose Adler-32 is not
    // the one at the stream's end.
    {name: 'bad-check.szx', bytes: formats.szx(1, {5: bank(screenA, 96)}, {packed: true, replace: {5: (() => {
        const stream = npmZlib(bank(screenA, 96));
        stream[stream.length - 1] ^= 1;
        return stream;
    })()}}), found: [faultIs(/RAM page 5.*damaged/)]},
    {name: 'broken.szx', bytes: formats.szx(1, {5: bank(screenA, 96)}, {packed: true, replace: {5: npmZlib(randomBytes(9000, 97))}}),
        found: [faultIs(/does not unpack to 16,384 bytes/)]},
];
// .zip archives, made by the zip library's writer (deflated, or stored
// where said): each member read by what it is, as tavo-screens reads it;
// the screens numbered across the members.
function zipOf(members) {
    const {zipSync} = npmModule('fflate');
    return Buffer.from(zipSync(Object.fromEntries(members.map(([name, bytes, stored]) =>
        [name, [new Uint8Array(bytes), {level: stored ? 0 : 6}]]))));
}
const gameTap = containerCases[0].bytes;
// A stored member's byte changed after the archive was made: its CRC-32
// fails.
const damagedZip = zipOf([['first.scr', testcard, true], ['after.tap', containerCases[1].bytes]]);
damagedZip[damagedZip.indexOf(Buffer.from('first.scr')) + 'first.scr'.length + 100] ^= 1;
const archiveCases = [
    {name: 'bundle.zip', bytes: zipOf([['readme.txt', Buffer.from('Screens of a game.\n')], ['games/one.tap', gameTap],
        ['pics/title.scr', testcard, true], ['old.png', Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), randomBytes(9000, 76)])],
        ['inner.zip', zipOf([['x.scr', sample]])], ['loader', plus3dos(sample)], ['shot.SNA', formats.sna48(ram48(screenC))]]),
    found: [screenIs(1, /^games\/one\.tap: From block 2, "loading"\.$/, screenA), screenIs(2, /^games\/one\.tap: From block 5, which no header/, screenB),
        screenIs(3, /^pics\/title\.scr: A screen dump of 6912 bytes\.$/, testcard), screenIs(4, /^loader: A screen dump of 7040 bytes\.$/, plus3dos(sample)),
        screenIs(5, /^shot\.SNA: .*RAM bank 5\.$/, screenC)]},
    {name: 'DAMAGED.ZIP', bytes: damagedZip,
        found: [faultIs(/^first\.scr in the archive unpacks to bytes that fail its CRC-32 check/), screenIs(1, /^after\.tap: From block 2, "title"/, screenC)]},
    {name: 'notes.zip', bytes: zipOf([['notes.txt', Buffer.from('no screens here')]]),
        found: [faultIs(/^The archive holds no tape, snapshot or screen dump among its 1 member: it holds no screen\.$/)]},
];
function npmZlib(bytes) {
    const {zlibSync} = npmModule('fflate');
    return Buffer.from(zlibSync(bytes));
}

// The download's name of the n-th screen of a file of `count` screens,
// without ".bmp": the name the program is given to make the same file.
const stem = (name, screen, count) => (count > 1 ? `${name}.${screen}` : name);

// The files tavo-screens, beside the native program, writes of one file
// with these switches: each name and its bytes.
const nativeScreens = join(dirname(native), 'tavo-screens');
function runScreens(name, bytes, switches) {
    const folder = mkdtempSync(join(work, 'screens-'));
    mkdirSync(join(folder, 'out'));
    writeFileSync(join(folder, name), bytes);
    const run = spawnSync(nativeScreens, [...switches, '--no-load', '-d', 'out', name], {cwd: folder, encoding: 'utf8', timeout: 10000});
    assert.ok([0, 1, 3].includes(run.status), `${nativeScreens} ${name}: ${run.error ?? run.status} ${run.stderr}`);
    const written = Object.fromEntries(readdirSync(join(folder, 'out')).map((file) => [file, readFileSync(join(folder, 'out', file))]));
    rmSync(folder, {recursive: true});
    return written;
}

// What the page shows for each file of `cases`, against what the program
// makes of each screen saved as a file of that stem: the entries in order,
// their numbers, origins and faults, the lines; every BMP through the .zip;
// and the names and the bytes tavo-screens writes of the same file, which
// names its files as the page does.
async function checkContainers(page, cases, switches) {
    const expectedZip = {};
    for (const {name, bytes, found} of cases) {
        const count = found.filter((thing) => thing.memory).length;
        const shown = await item(page, name).evaluateAll((elements) => elements.map((element) => ({
            screen: element.dataset.screen ?? null, state: element.dataset.state,
            origin: element.querySelector('.origin')?.textContent ?? null, why: element.querySelector('.why')?.textContent ?? null,
            lines: element.querySelector('pre')?.textContent ?? null, links: [...element.querySelectorAll('a[download]')].map((a) => a.download),
        })));
        assert.equal(shown.length, found.length, `${name}: ${JSON.stringify(shown, null, 1)}`);
        for (const [i, thing] of found.entries()) {
            const entry = shown[i];
            if (thing.fault) {
                assert.equal(entry.state, 'none', `${name} #${i + 1}`);
                assert.equal(entry.screen, null, `${name} #${i + 1}: a fault has no screen number`);
                assert.match(entry.why ?? '', thing.fault, `${name} #${i + 1}`);
                assert.deepEqual([entry.lines, entry.links], [null, []], `${name} #${i + 1}: a fault offers no file`);
                continue;
            }
            const fileStem = stem(name, thing.screen, count);
            const expected = runNative(fileStem, thing.memory, switches);
            assert.equal(entry.screen, String(thing.screen), `${name} #${i + 1}`);
            assert.match(entry.origin ?? '', thing.origin, `${name} screen ${thing.screen}`);
            assert.equal(entry.lines, expected.lines, `${name} screen ${thing.screen}: the lines`);
            assert.deepEqual(entry.links, [`${fileStem}.bmp`], `${name} screen ${thing.screen}: the download`);
            expectedZip[`${fileStem}.bmp`] = expected.bmp;
        }
        const written = runScreens(name, bytes, switches);
        assert.deepEqual(Object.keys(written).sort(), shown.flatMap(({links}) => links).sort(), `${name}: tavo-screens names its files otherwise`);
        for (const [file, bmp] of Object.entries(written))
            assert.ok(bmp.equals(expectedZip[file]), `${file}: tavo-screens writes another BMP`);
    }
    const zip = unzipSync(new Uint8Array((await download(page, () => page.getByRole('button', {name: 'Download all (.zip)'}).click())).bytes));
    assert.deepEqual(Object.keys(zip).sort(), Object.keys(expectedZip).sort());
    for (const [name, bmp] of Object.entries(expectedZip))
        assert.ok(Buffer.from(zip[name]).equals(bmp), `${name}: the BMP differs from the program's`);
}

async function dropFiles(page, files) {
    await page.evaluate((list) => {
        const transfer = new DataTransfer();
        for (const {name, data} of list)
            transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
        document.querySelector('main').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, files.map(({name, bytes}) => ({name, data: bytes.toString('base64')})));
    await waitForConversions(page);
}

// ---- PNG files ---------------------------------------------------------------

// A screen with flashing cells (attribute bit 7) in two places far apart,
// so that the second frame's area is the bounds of both; the random
// screens flash in about half their cells.
const flashing = Buffer.from(testcard);
for (const cell of [3 * 32 + 5, 3 * 32 + 6, 4 * 32 + 5, 20 * 32 + 29])
    flashing[6144 + cell] |= 0x80;

describe('the page\'s PNG files', () => {
    // A screen dump with flashing cells, one of the bitmap alone (no
    // attributes: no flash), a tape of a flashing screen and a still one,
    // and a snapshot of random bytes, whose cells flash by half.
    const files = [
        {name: 'flashing.scr', bytes: flashing},
        {name: 'bitmap.scr', bytes: testcard.subarray(0, 6144)},
        {name: 'two.tap', bytes: formats.tap([headerBlock('flash'), screenBlock(flashing), screenBlock(screenB)])},
        {name: '48k.sna', bytes: formats.sna48(ram48(randomBytes(6912, 75)))},
    ];
    const animated = ['flashing.scr.png', 'two.tap.1.png', '48k.sna.png'];
    // What tavo-screens writes of every file with these switches, as BMP and
    // as PNG at this scale: each name and its bytes.
    const written = (switches, scale) => Object.assign({}, ...files.map(({name, bytes}) =>
        ({...runScreens(name, bytes, switches), ...runScreens(name, bytes, [...switches, '--png', '--scale', String(scale)])})));

    // A page of its own for each case: Chromium lets one page download only
    // so many files in a row.
    it('saves each PNG, and the .zip of them, as tavo-screens --png --scale N writes them, byte for byte', {timeout: 180000}, async () => {
        // -w clears the flash: a still picture.
        for (const [switches, scale] of [[[], 1], [[], 3], [['-w'], 2], [['-i', '-n'], 8]]) {
            const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
            await chooseFiles(page, files);
            await setSwitches(page, switches);
            await page.getByLabel('PNG size').selectOption(String(scale));
            const expected = written(switches, scale);
            const label = `${switches.join(' ') || 'no switches'}, scale ${scale}`;
            const pngs = Object.keys(expected).filter((name) => name.endsWith('.png'));
            assert.deepEqual(pngs.sort(), ['48k.sna.png', 'bitmap.scr.png', 'flashing.scr.png', 'two.tap.1.png', 'two.tap.2.png'], label);
            for (const name of pngs)
                assert.equal(expected[name].includes('acTL'), !switches.includes('-w') && animated.includes(name),
                    `${label}: ${name} animated or still as its flash says`);

            // Every entry's own button.
            for (const button of await page.locator('button.png').all()) {
                await button.scrollIntoViewIfNeeded();
                const png = await download(page, () => button.click());
                assert.ok(png.bytes.equals(expected[png.name] ?? Buffer.alloc(0)), `${label}: ${png.name} differs from tavo-screens'`);
            }

            // The .zip, of what is chosen: both, or the PNG files alone.
            for (const [holds, ending] of [['BMP and PNG files', /\.(bmp|png)$/], ['PNG files', /\.png$/]]) {
                await page.getByLabel('The .zip holds').selectOption({label: holds});
                const zip = unzipSync(new Uint8Array((await download(page, () => page.getByRole('button', {name: 'Download all (.zip)'}).click())).bytes));
                const wanted = Object.keys(expected).filter((name) => ending.test(name)).sort();
                assert.deepEqual(Object.keys(zip).sort(), wanted, `${label}, ${holds}`);
                for (const name of wanted)
                    assert.ok(Buffer.from(zip[name]).equals(expected[name]), `${label}, ${holds}: ${name} differs from tavo-screens'`);
            }
            assert.deepEqual(problems, []);
            await close();
        }
    });
});

describe('the page with tapes and snapshots', () => {
    it('finds every screen they hold, and each converts as the program converts that screen', {timeout: 120000}, async () => {
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        await chooseFiles(page, containerCases);
        await checkContainers(page, containerCases, []);
        // Each entry on its own, under the switches; its own link.
        await setSwitches(page, ['-i', '-b']);
        await checkContainers(page, containerCases, ['-i', '-b']);
        const link = item(page, 'game.tap').locator('a[download="game.tap.2.bmp"]');
        const bmp = await download(page, () => link.click());
        assert.equal(bmp.name, 'game.tap.2.bmp');
        assert.ok(bmp.bytes.equals(runNative('game.tap.2', screenB, ['-i', '-b']).bmp));
        assert.deepEqual(problems, []);
        await close();
    });

    it('reads a .zip archive\'s members as tavo-screens reads them, and says what is damaged', {timeout: 120000}, async () => {
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        await chooseFiles(page, archiveCases);
        await checkContainers(page, archiveCases, []);
        await setSwitches(page, ['-w']);
        await checkContainers(page, archiveCases, ['-w']);
        assert.deepEqual(problems, []);
        await close();
    });

    // The screens of a long tape go into the list's parts like any others:
    // no part of more than 100 entries, the file's neighbours kept in place.
    it('puts the screens of a long tape in the list in order, in parts of at most 100', {timeout: 120000}, async () => {
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        const count = 250;
        const screensOfTape = Array.from({length: count}, (_, i) => randomBytes(6912, 2000 + i));
        await chooseFiles(page, [{name: 'before.scr', bytes: sample}, {name: 'long.tap', bytes: formats.tap(screensOfTape.map((screen) => screenBlock(screen)))},
            {name: 'after.scr', bytes: testcard}]);
        const parts = await page.locator('#results > .part').evaluateAll((lists) => lists.map((list) =>
            [...list.children].map((element) => `${element.dataset.name} ${element.dataset.screen} ${element.dataset.state}`)));
        assert.ok(parts.every((part) => part.length > 0 && part.length <= 100), parts.map((part) => part.length).join(', '));
        assert.deepEqual(parts.flat(), ['before.scr 1 converted', ...screensOfTape.map((_, i) => `long.tap ${i + 1} converted`), 'after.scr 1 converted']);
        const last = item(page, 'long.tap').last();
        assert.equal(await last.locator('h3').textContent(), `long.tap, screen ${count} of ${count}`);
        assert.equal(await last.locator('pre').textContent(), runNative(`long.tap.${count}`, screensOfTape[count - 1], []).lines);
        assert.deepEqual(problems, []);
        await close();
    });

    // The reader reads a tape in pieces of 4 MiB: a tape of several pieces,
    // with a screen across each boundary between two. Its reader's memory
    // grows past what a reader may keep, so that reader is ended once it is
    // done; the reader of a small tape is kept for the next.
    it('reads a tape of several of the reader\'s pieces whole, and ends a reader whose memory grew', {timeout: 120000}, async () => {
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        const ended = [];
        const started = [];
        page.on('worker', (worker) => {
            started.push(worker);
            worker.on('close', () => ended.push(worker));
        });
        const settled = async (what) => {
            await page.waitForTimeout(500);   // a worker's end reaches the test after its answer
            return [started.length, ended.length, what];
        };
        await chooseFiles(page, [containerCases[1]]);
        assert.deepEqual(await settled('a small tape'), [1, 0, 'a small tape']);

        const block = 2 + 6914;   // a screen block of a .tap: its length, then the flag, 6912 bytes, the checksum
        const piece = 4 * 1048576;
        const count = Math.ceil((3 * piece) / block) + 20;
        const tapeScreens = Array.from({length: count}, (_, i) => randomBytes(6912, 3000 + i));
        const across = [1, 2, 3].map((boundary) => Math.floor((boundary * piece) / block));   // the screens across a boundary
        await page.getByRole('button', {name: 'Clear the list'}).click();
        await chooseFiles(page, [{name: 'long.tap', bytes: formats.tap(tapeScreens.map((screen) => screenBlock(screen)))}]);
        assert.equal(await page.locator('[data-name="long.tap"][data-state="converted"]').count(), count);
        assert.deepEqual(await settled('a tape of several pieces'), [1, 1, 'a tape of several pieces']);
        const wanted = new Set([0, ...across, count - 1].map((i) => `long.tap.${i + 1}.bmp`));
        const zip = unzipSync(new Uint8Array((await download(page, () => page.getByRole('button', {name: 'Download all (.zip)'}).click())).bytes),
            {filter: ({name}) => wanted.has(name)});
        for (const i of [0, ...across, count - 1])
            assert.ok(Buffer.from(zip[`long.tap.${i + 1}.bmp`] ?? []).equals(runNative(`long.tap.${i + 1}`, tapeScreens[i], []).bmp), `screen ${i + 1}`);
        // The next tape is read by a new reader.
        await chooseFiles(page, [containerCases[0]]);
        assert.equal(await item(page, 'game.tap').count(), 2);
        assert.deepEqual(await settled('a tape after that'), [2, 1, 'a tape after that']);
        assert.deepEqual(problems, []);
        await close();
    });

    // An independent writer and reader: the screen put in by one tool comes
    // out of the page as the program converts it.
    const tools = ['snapconv', 'tapeconv', 'tzxlist'];
    const missing = tools.filter((tool) => spawnSync(tool, ['--version'], {encoding: 'utf8'}).error);
    const skip = missing.length > 0 && `${missing.join(', ')} not installed (Debian's fuse-emulator-utils): bash .ci/need fuse-emulator-utils`;
    it('reads the tapes and snapshots of fuse-emulator-utils, and they read the test\'s', {skip, timeout: 120000}, async () => {
        const folder = mkdtempSync(join(work, 'fuse-'));
        const convert = (from, to, args = []) => {
            writeFileSync(join(folder, from.name), from.bytes);
            const run = spawnSync(to.startsWith('tap') || /\.(tap|tzx)$/.test(to) ? 'tapeconv' : 'snapconv',
                [...args, join(folder, from.name), join(folder, to)], {encoding: 'utf8', timeout: 10000});
            assert.equal(run.status, 0, `${from.name} to ${to}: ${run.stdout}${run.stderr}`);
            return {name: to, bytes: readFileSync(join(folder, to))};
        };
        writeFileSync(join(folder, 'screen-c.scr'), screenC);
        const tape = containerCases.find(({name}) => name === 'game.tap');
        const mixed = containerCases.find(({name}) => name === 'mixed.TZX');
        // tzxlist reads the test's .tzx block by block.
        writeFileSync(join(folder, 'mixed.tzx'), mixed.bytes);
        const listed = spawnSync('tzxlist', [join(folder, 'mixed.tzx')], {encoding: 'utf8', timeout: 10000});
        assert.equal(listed.status, 0, listed.stderr);
        assert.deepEqual([...listed.stdout.matchAll(/^\s*Block type 0x([0-9a-f]{2})/gim)].map((match) => match[1].toLowerCase()),
            ['30', '32', '10', '10', '12', '13', '11', '21', '14', '14', '22', '20'], listed.stdout);
        // Fuse's writer numbers the blocks its own way: the names stay.
        const named = (found) => found.map((thing) => ({...thing, origin: new RegExp(thing.origin.source.replace(/^.*block \d+/, ''))}));
        const made = [
            // A tape from fuse's writer, with a loading screen attached
            // beside it (a custom-info block the page skips).
            {...convert(tape, 'fuse-game.tzx', ['-s', join(folder, 'screen-c.scr')]), found: named(tape.found)},
            {...convert(mixed, 'fuse-mixed.tap'), found: named(mixed.found)},
            ...['fuse-48.z80', 'fuse-48.szx'].map((to) => ({...convert({name: '48k.sna', bytes: formats.sna48(ram48(screenA))}, to),
                found: [screenIs(1, /RAM bank 5/, screenA)]})),
            ...['fuse-128.szx', 'fuse-128.sna', 'fuse-128-plain.z80'].map((to) => ({
                ...convert({name: 'v3-128.z80', bytes: formats.z80v3(z80Pages, {mode: 4, port: 0x08, packed: true})}, to,
                    to.includes('plain') ? ['-n'] : []),
                found: [screenIs(1, /RAM bank 7/, screenB)]})),
        ];
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        await chooseFiles(page, made);
        await checkContainers(page, made, []);
        assert.deepEqual(problems, []);
        await close();
    });
});

// Files read by what they are, as tavo-screens reads them: a screen dump
// by its ending or its size, whatever its other ending; a picture passed
// over, by its first bytes (a BMP's by the size it gives too); anything
// else not read. Neither of the last gives a picture.
describe('the page with files that are no screen dump', () => {
    it('converts a screen dump of any ending, passes over pictures and reads nothing else, as tavo-screens', {timeout: 60000}, async () => {
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        const bmp = runNative('testcard.scr', testcard, []).bmp;
        const files = [
            {name: 'screen.dat', bytes: testcard, read: 'converted'},
            {name: 'loader', bytes: plus3dos(sample), read: 'converted'},                     // exactly the first bytes read
            {name: 'notes.txt', bytes: Buffer.from('Screens of a game, and how to load them.\n'), read: /^Not read: the file is none of the kinds/},
            {name: 'random.bin', bytes: randomBytes(10000, 15), read: /^Not read/},
            {name: 'old.bmp', bytes: bmp, read: /^Passed over: the file is a picture/},          // known by the size it gives
            {name: 'wrong-size.bmp', bytes: Buffer.concat([bmp, Buffer.alloc(1)]), read: /^Not read/},
            {name: 'shot.png', bytes: Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), randomBytes(100, 16)]),
                read: /^Passed over/},
        ];
        await chooseFiles(page, files);
        for (const {name, bytes, read} of files) {
            const written = runScreens(name, bytes, []);
            if (read === 'converted') {
                assert.equal(await item(page, name).getAttribute('data-state'), 'converted', name);
                assert.equal(await item(page, name).locator('pre').textContent(), runNative(name, bytes, []).lines, name);
                assert.deepEqual(Object.keys(written), [`${name}.bmp`], `${name}: tavo-screens writes otherwise`);
                const saved = await download(page, () => item(page, name).locator('a[download]').click());
                assert.ok(saved.bytes.equals(written[`${name}.bmp`]), `${name}: another BMP than tavo-screens'`);
                continue;
            }
            assert.deepEqual([await item(page, name).getAttribute('data-state'), await item(page, name).locator('pre, img, a[download]').count()],
                ['none', 0], `${name}: a picture made of it`);
            assert.match(await item(page, name).locator('.why').textContent(), read, name);
            assert.deepEqual(written, {}, `${name}: tavo-screens makes something of it`);
        }
        assert.match(await page.getByRole('status').textContent(), /^7 files: 2 converted, 5 not converted\.$/);
        assert.deepEqual(problems, []);
        await close();
    });
});

describe('the page\'s switches, its .zip and its failures', () => {
    it('lets Bright on and Bright off exclude each other, and says so beside them', {timeout: 60000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href);
        const on = page.getByLabel('Bright on', {exact: true});
        const off = page.getByLabel('Bright off', {exact: true});
        await on.check();
        await off.check();
        assert.deepEqual([await on.isChecked(), await off.isChecked()], [false, true]);
        await on.check();
        assert.deepEqual([await on.isChecked(), await off.isChecked()], [true, false]);
        for (const box of [on, off])
            assert.match(await box.evaluate((element) => document.getElementById(element.getAttribute('aria-describedby')).textContent),
                /exclude each other/);
        await close();
    });

    // Failed entries must come back when the switches change, not only the
    // converted ones.
    it('converts every entry again when a switch changes, the failed ones too', {timeout: 60000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href);
        await chooseFiles(page, screens);
        await setSwitches(page, ['-b', '-n']);
        for (const {name, bytes} of screens)
            assert.equal(await item(page, name).locator('pre').textContent(), runNative(name, bytes, ['-b', '-n']).lines, name);
        assert.match(await item(page, 'testcard.scr').locator('.why').textContent(), /No file was made: Bright on and Bright off/);
        await page.getByLabel('Bright off', {exact: true}).uncheck();
        await waitForConversions(page);
        for (const {name, bytes} of screens) {
            const expected = runNative(name, bytes, ['-b']);
            assert.equal(await item(page, name).locator('pre').textContent(), expected.lines, name);
            assert.equal(await item(page, name).getAttribute('data-state'), expected.bmp ? 'converted' : 'failed', name);
        }
        assert.match(await item(page, 'one-byte.scr').locator('.why').textContent(), /^No file was made: the file is too short/);
        await close();
    });

    // The screen of one conversion must not show through in the next: a
    // short file after the test card gives zeros where it ends.
    it('converts a short file after the test card as the program does', {timeout: 60000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href);
        const short = randomBytes(3000, 31);
        await chooseFiles(page, [{name: 'testcard.scr', bytes: testcard}, {name: 'short.scr', bytes: short}]);
        const zip = unzipSync(new Uint8Array((await download(page, () => page.getByRole('button', {name: 'Download all (.zip)'}).click())).bytes));
        assert.ok(Buffer.from(zip['short.scr.bmp']).equals(runNative('short.scr', short, []).bmp));
        assert.ok(Buffer.from(zip['testcard.scr.bmp']).equals(runNative('testcard.scr', testcard, []).bmp));
        await close();
    });

    it('numbers the names given twice in the .zip, each name on its own, and cleans them as downloads are', {timeout: 60000}, async () => {
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        const long = `${'é'.repeat(140)}.scr`;   // 284 bytes of UTF-8
        const names = ['a.scr', 'a.scr', 'b.scr', 'b.scr', 'a.scr', 'back\\slash.scr', '../up.scr', '/etc/absolute.scr',
            'con\u0001trol\u001f.scr', long, long];
        await dropFiles(page, names.map((name, i) => ({name, bytes: randomBytes(6912, 40 + i)})));
        const zip = unzipSync(new Uint8Array((await download(page, () => page.getByRole('button', {name: 'Download all (.zip)'}).click())).bytes));
        const stored = Object.keys(zip);
        for (const name of ['a.scr.bmp', 'a.scr (2).bmp', 'a.scr (3).bmp', 'b.scr.bmp', 'b.scr (2).bmp'])
            assert.ok(stored.includes(name), `${name} is not among ${stored.join(', ')}`);
        assert.equal(stored.length, names.length);
        for (const name of stored) {
            assert.doesNotMatch(name, /[\\/\u0000-\u001f\u007f]|^\./, name);
            assert.ok(Buffer.byteLength(name) <= 255, `${name}: ${Buffer.byteLength(name)} bytes`);
            assert.match(name, /\.bmp$/);
        }
        const longOnes = stored.filter((name) => name.startsWith('é'));
        assert.equal(longOnes.length, 2);
        assert.ok(longOnes.some((name) => name.endsWith(' (2).bmp')), longOnes.join(', '));
        // Each stored file is the BMP of its own screen.
        assert.ok(Buffer.from(zip['b.scr (2).bmp']).equals(runNative('b.scr', randomBytes(6912, 43), []).bmp));
        assert.deepEqual(problems, []);
        await close();
    });

    // The browser's own cleaning of a single download's name is the rule:
    // each file's own link, downloaded, names what the .zip must hold. A
    // page may download only so many files in a row, hence a few names.
    it('names each file in the .zip as the browser names its own download, and numbers names alike but for case', {timeout: 60000}, async (t) => {
        // Two pages, each of a few names.
        for (const names of [['.hidden.scr', '\u202Egpj.scr', ' space.scr', '~tilde.scr', 'a:b*c?.scr', 'zero\u200Bwidth.scr'],
            ['Same.scr', 'same.scr', `${'x'.repeat(250)}.scr`, '.', '..', 'tab\there.scr']])
            await t.test(names.map((name) => JSON.stringify(name).slice(0, 20)).join(' '), () => namedAsSaved(names));
    });
    async function namedAsSaved(names) {
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        const files = names.map((name, i) => ({name, bytes: randomBytes(6912, 120 + i)}));
        await dropFiles(page, files);
        const zip = unzipSync(new Uint8Array((await download(page, () => page.getByRole('button', {name: 'Download all (.zip)'}).click())).bytes));
        const expected = [];
        for (const [i, {name, bytes}] of files.entries()) {
            const entry = page.locator('[data-name]').nth(i);
            const own = await download(page, () => entry.locator('a[download]').click());
            // (The BMP does not depend on the name, and the program cannot be
            // given a file named "." or "..".)
            assert.ok(own.bytes.equals(runNative('screen.scr', bytes, []).bmp), `${name}: its own download`);
            assert.ok(zip[own.name] && Buffer.from(zip[own.name]).equals(own.bytes), `${JSON.stringify(name)}: no ${JSON.stringify(own.name)} ` +
                `of its BMP among ${JSON.stringify(Object.keys(zip))}`);
            expected.push(own.name);
            // What the page shows is what the browser saves, or the name with
            // its invisible characters written out: none reorders or hides.
            const shown = await entry.evaluate((element) => ({
                heading: element.querySelector('h3').textContent, alt: element.querySelector('img').alt,
                link: element.querySelector('a[download]').textContent, button: element.querySelector('button.png').textContent,
                labels: [...element.querySelectorAll('[aria-label]')].map((control) => control.getAttribute('aria-label')),
            }));
            assert.equal(shown.link, own.name, `${JSON.stringify(name)}: the link says another name than the browser saves`);
            assert.equal(shown.button, own.name.replace(/\.bmp$/, '.png'), JSON.stringify(name));
            assert.deepEqual(shown.labels, [`Download ${shown.link}`, `Download ${shown.button}`]);
            for (const text of [shown.heading, shown.alt, ...shown.labels])
                assert.doesNotMatch(text, /[\p{Cc}\p{Cf}]/u, `${JSON.stringify(name)}: ${JSON.stringify(text)}`);
            assert.equal(shown.heading.replace(/\[U\+[0-9A-F]{4,6}\]/g, ''), name.replace(/[\p{Cc}\p{Cf}]/gu, ''), JSON.stringify(name));
        }
        assert.deepEqual(Object.keys(zip).sort(), expected.sort());
        assert.equal(new Set(expected).size, expected.length, 'two files saved under one name');
        if (names.includes('same.scr'))
            assert.ok(expected.includes('same.scr (2).bmp'), expected.join(', '));
        if (names.includes('\u202Egpj.scr'))
            assert.equal(await page.locator('[data-name="\u202Egpj.scr"] h3').textContent(), '[U+202E]gpj.scr');
        assert.ok(expected.every((saved) => Buffer.byteLength(saved) <= 255 && saved.endsWith('.bmp')), expected.join(', '));
        assert.deepEqual(expected.filter((saved) => /^[._ ~]|\u202E|\u200B/.test(saved) && !saved.startsWith('_')), []);
        assert.deepEqual(problems, []);
        await close();
    }

    it('says so when the .zip cannot be made, saves nothing, and gives the button back', {timeout: 60000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href);
        await chooseFiles(page, screens);
        const saved = [];
        page.on('download', (file) => saved.push(file.suggestedFilename()));
        // The zip library fails on the way, as it does when memory runs out.
        await page.evaluate(() => {
            window.deflateAsItIs = fflate.deflateSync;
            fflate.deflateSync = () => { throw new Error('no memory for the deflate'); };
        });
        const button = page.getByRole('button', {name: 'Download all (.zip)'});
        await button.click();
        const problem = page.locator('#zip-problem');
        await problem.waitFor({state: 'visible'});
        assert.match(await problem.textContent(), /could not be made \(no memory for the deflate\), so nothing was saved/);
        assert.equal(await problem.getAttribute('role'), 'alert');
        await page.waitForFunction(() => !document.getElementById('zip').disabled);
        assert.deepEqual([await button.textContent(), await button.getAttribute('aria-busy')], ['Download all (.zip)', null]);
        // Once the library works again, so does the button.
        await page.evaluate(() => { fflate.deflateSync = window.deflateAsItIs; });
        const zip = unzipSync(new Uint8Array((await download(page, () => button.click())).bytes));
        assert.equal(Object.keys(zip).length, screens.filter(({name, bytes}) => runNative(name, bytes, []).bmp !== null).length);
        assert.deepEqual(saved, ['tavo-bmp.zip'], 'the failed .zip was saved too');
        assert.equal(await problem.isHidden(), true);
        await close();
    });

    it('keeps the zip button busy while the .zip is made, and the page answers meanwhile', {timeout: 120000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href);
        await dropFiles(page, Array.from({length: 600}, (_, i) => ({name: `${i}.scr`, bytes: randomBytes(6912, 500 + i)})));
        const seen = await page.evaluate((limit) => new Promise((resolve) => {
            const button = document.getElementById('zip');
            const states = [];
            const watch = new MutationObserver(() => states.push([button.disabled, button.getAttribute('aria-busy')]));
            watch.observe(button, {attributes: true});
            let ticks = 0;
            const timer = setInterval(() => ++ticks, 10);   // runs only between the slices
            button.click();
            const given = performance.now() + limit;
            const done = setInterval(() => {
                if (performance.now() > given) {
                    clearInterval(done);
                    resolve({states, ticks: 0, stuck: true});
                } else if (!button.disabled && button.getAttribute('aria-busy') === null) {
                    clearInterval(done);
                    clearInterval(timer);
                    watch.disconnect();
                    resolve({states, ticks});
                }
            }, 5);
        }), conversionLimit);
        assert.equal(seen.stuck, undefined, 'the .zip was not made');
        assert.ok(seen.states.some(([disabled, busy]) => disabled && busy === 'true'), JSON.stringify(seen.states));
        assert.ok(seen.ticks > 1, 'the page did not answer while the .zip was made');
        await close();
    });
});

describe('the page with folders', () => {
    // A folder on disk: screens and a tape in it and in folders inside it.
    const tape = () => formats.tap([headerBlock('inside'), screenBlock(screenC)]);
    const tree = [['a.scr', () => testcard], ['sub/b.scr', () => sample], ['sub/deeper/c.tap', tape], ['sub/deeper/d.scr', () => randomBytes(6144, 130)],
        ['sub.scr', () => randomBytes(6912, 131)], ['Z.scr', () => randomBytes(6912, 132)]];
    // In path order: folder by folder, each folder's names by code points.
    const inPathOrder = ['Z.scr', 'a.scr', 'sub/b.scr', 'sub/deeper/c.tap', 'sub/deeper/d.scr', 'sub.scr'];
    const expectedOf = (path) => {
        const [, bytes] = tree.find(([treePath]) => treePath === path);
        const name = path.split('/').pop();
        const expected = name.endsWith('.tap') ? runNative(name, screenC, []) : runNative(name, bytes(), []);
        return [`top/${path}`, 'converted', expected.lines];
    };
    let top;
    let server;
    before(async () => {
        top = join(mkdtempSync(join(work, 'folder-')), 'top');
        for (const [path, bytes] of tree) {
            mkdirSync(dirname(join(top, path)), {recursive: true});
            writeFileSync(join(top, path), bytes());
        }
        mkdirSync(join(top, 'empty'));
        writeFileSync(join(dirname(top), 'loose.scr'), testcard);
        server = await serveFolder(dirname(pagePath));
    });
    after(() => server?.close());
    const shownEntries = (page) => page.locator('[data-name]').evaluateAll((elements) => elements.map((element) =>
        [element.querySelector('h3').textContent, element.dataset.state, element.querySelector('pre')?.textContent]));

    it('reads a picked folder whole, its subfolders too, in path order, each file as the program does', {timeout: 60000}, async () => {
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        await page.getByLabel('A whole folder', {exact: true}).setInputFiles(top);
        await waitForConversions(page);
        assert.deepEqual(await shownEntries(page), inPathOrder.map(expectedOf));
        assert.match(await page.getByRole('status').textContent(), new RegExp(`^${tree.length} files: ${tree.length} converted\\.$`));
        assert.deepEqual(problems, []);
        await close();
    });

    // A real drop, as a user drags the folder and a file from a file
    // manager: the browser's own drag events, through the devtools protocol.
    async function dropPaths(page, paths) {
        const cdp = await page.context().newCDPSession(page);
        const data = {items: [], files: paths, dragOperationsMask: 1};
        for (const type of ['dragEnter', 'dragOver', 'drop'])
            await cdp.send('Input.dispatchDragEvent', {type, x: 200, y: 200, data});
        await cdp.detach();
        await waitForConversions(page);
    }
    for (const origin of ['file', 'server']) {
        it(`reads a folder dropped on the page ${origin === 'file' ? 'opened from file://' : 'served from 127.0.0.1'} whole, in path order`, {timeout: 60000}, async () => {
            const {page, problems, close} = await openPage(origin === 'file' ? pathToFileURL(pagePath).href : server.url);
            await dropPaths(page, [top, join(dirname(top), 'loose.scr')]);
            assert.deepEqual(await shownEntries(page), [...inPathOrder.map(expectedOf),
                ['loose.scr', 'converted', runNative('loose.scr', testcard, []).lines]]);
            assert.deepEqual(problems, []);
            await close();
        });
    }

    // A browser that reads a dropped folder only through its entries
    // (webkitGetAsEntry), as Chromium's fail from file://.
    it('says in plain words that a folder dropped on the page from file:// was not read there, and what reads it', {timeout: 60000}, async () => {
        const context = await browser.newContext();
        context.setDefaultTimeout(waitLimit);
        await context.addInitScript(() => { delete DataTransferItem.prototype.getAsFileSystemHandle; });
        const page = await context.newPage();
        await page.goto(pathToFileURL(pagePath).href);
        await page.locator('body[data-ready="true"]').waitFor();
        await dropPaths(page, [top, join(dirname(top), 'loose.scr')]);
        const shown = await shownEntries(page);
        assert.deepEqual(shown.map(([heading, state]) => [heading, state]), [['top', 'none'], ['loose.scr', 'converted']]);
        const why = await item(page, 'top').locator('.why').textContent();
        assert.match(why, /^The folder top was not read: this browser does not let a page opened from a file read a folder dropped on it\. Choose the folder with "A whole folder" above instead/);
        assert.doesNotMatch(why, /URI|malformed|Error/);
        await context.close();
    });

    // Entries made in the page, for what no real folder shows to root: a
    // folder whose reader fails, in the browser's own words (served: from
    // file:// the page says what works instead).
    it('says which folder of a dropped one it could not read and why, and reads the rest', {timeout: 60000}, async () => {
        const {page, problems, close} = await openPage(server.url);
        await page.evaluate((files) => {
            const file = (name, data) => new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name);
            const fileEntry = (made) => ({name: made.name, isFile: true, isDirectory: false, file: (done) => setTimeout(() => done(made))});
            const folderEntry = (name, batches, failure) => ({
                name, isFile: false, isDirectory: true,
                createReader() {
                    const left = [...batches, []];
                    return {readEntries: (done, failed) => setTimeout(() => (failure ? failed(new DOMException(failure, 'NotReadableError'))
                        : done(left.shift())))};
                },
            });
            const made = Object.fromEntries(files.map(({path, data}) => [path, fileEntry(file(path.split('/').pop(), data))]));
            const top = folderEntry('top', [[made['sub.scr'], folderEntry('sub', [[made['sub/b.scr']],
                [folderEntry('deeper', [[made['sub/deeper/d.scr'], made['sub/deeper/c.tap']]])]])],
            [folderEntry('locked', [], 'The folder is not readable here'), made['a.scr'], made['Z.scr']]]);
            const loose = file('loose.scr', files[0].data);
            const items = [{kind: 'file', webkitGetAsEntry: () => top, getAsFile: () => null},
                {kind: 'file', webkitGetAsEntry: () => fileEntry(loose), getAsFile: () => loose}];
            const drop = new Event('drop', {bubbles: true, cancelable: true});
            Object.defineProperty(drop, 'dataTransfer', {value: {items, files: [loose]}});
            document.querySelector('main').dispatchEvent(drop);
        }, tree.map(([path, bytes]) => ({path, data: Buffer.from(bytes()).toString('base64')})));
        await waitForConversions(page);
        const shown = (await shownEntries(page)).map(([heading, state]) => [heading, state]);
        assert.deepEqual(shown, [['top/Z.scr', 'converted'], ['top/a.scr', 'converted'], ['top/locked', 'none'], ['top/sub/b.scr', 'converted'],
            ['top/sub/deeper/c.tap', 'converted'], ['top/sub/deeper/d.scr', 'converted'], ['top/sub.scr', 'converted'], ['loose.scr', 'converted']]);
        assert.match(await item(page, 'top/locked').locator('.why').textContent(),
            /^The folder top\/locked could not be read \(The folder is not readable here\)/);
        assert.equal(await item(page, 'loose.scr').locator('pre').textContent(), runNative('loose.scr', testcard, []).lines);
        assert.deepEqual(problems, []);
        await close();
    });
});

describe('the page, when things go wrong', () => {
    // The browser's blob store, which keeps a tape's screens, failing to
    // give them back (as it may when its disk is full): the tape's screens
    // say so, and the files beside it convert all the same.
    it('says that a tape\'s screens could not be read back from the browser\'s store', {timeout: 60000}, async () => {
        const context = await browser.newContext();
        context.setDefaultTimeout(waitLimit);
        await context.addInitScript(() => {
            Blob.prototype.arrayBuffer = () => Promise.reject(new Error('the store is full'));
        });
        const page = await context.newPage();
        const problems = [];
        page.on('pageerror', (error) => problems.push(error.message));
        await page.goto(pathToFileURL(pagePath).href);
        await page.locator('body[data-ready="true"]').waitFor();
        await chooseFiles(page, [containerCases[0], {name: 'sample.scr', bytes: sample}]);
        const shown = await item(page, 'game.tap').evaluateAll((elements) => elements.map((element) =>
            [element.dataset.state, element.querySelector('.why')?.textContent ?? '']));
        assert.equal(shown.length, 2);
        for (const [state, why] of shown) {
            assert.equal(state, 'none');
            assert.match(why, /^The page could not read this screen back from the browser's store \(the store is full\): pick the file again/);
        }
        assert.equal(await item(page, 'sample.scr').getAttribute('data-state'), 'converted');
        assert.equal(await item(page, 'sample.scr').locator('pre').textContent(), runNative('sample.scr', sample, []).lines);
        assert.deepEqual(problems, []);
        await context.close();
    });

    // Larger than any tape or snapshot (64 MiB, as tavo-screens' manual
    // says): not read, and said so; a sparse file, made at once.
    it('does not read a tape larger than 64 MiB, and says why', {timeout: 60000}, async () => {
        const {page, problems, close} = await openPage(pathToFileURL(pagePath).href);
        const path = join(mkdtempSync(join(work, 'large-')), 'large.tap');
        writeFileSync(path, containerCases[1].bytes);
        truncateSync(path, 64 * 1048576 + 1);
        await page.locator('#files').setInputFiles([path, join(sourceDir, 'examples', 'sample.scr')]);
        await waitForConversions(page);
        assert.equal(await item(page, 'large.tap').getAttribute('data-state'), 'none');
        assert.equal(await item(page, 'large.tap').locator('.why').textContent(),
            'The file is 67,108,865 bytes, more than any tape or snapshot this page reads (64 MiB): it is not read.');
        assert.equal(await item(page, 'sample.scr').getAttribute('data-state'), 'converted');
        assert.deepEqual(problems, []);
        await close();
    });

    it('says that a file changed after it was picked must be picked again', {timeout: 60000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href);
        const folder = mkdtempSync(join(work, 'changed-'));
        const path = join(folder, 'changed.scr');
        writeFileSync(path, testcard);
        const chooser = await page.evaluateHandle(() => Object.assign(document.createElement('input'), {type: 'file', multiple: true}));
        await chooser.setInputFiles([path]);
        assert.equal(await chooser.evaluate((chosen) => chosen.files[0].size), testcard.length);
        await new Promise((resolve) => setTimeout(resolve, 1100));   // a later modification time
        writeFileSync(path, sample);
        await page.evaluate((chosen) => {
            const input = document.querySelector('input[type="file"]');
            input.files = chosen.files;
            input.dispatchEvent(new Event('change'));
        }, chooser);
        await waitForConversions(page);
        assert.equal(await item(page, 'changed.scr').locator('a[download]').count(), 0);
        assert.match(await item(page, 'changed.scr').locator('.why').textContent(), /No file was made.*changed after it was picked: pick it again/);
        await close();
    });

    it('without WebAssembly: says so at the top, disables every control, and keeps dropped files from the browser', {timeout: 60000}, async () => {
        const context = await browser.newContext({viewport: {width: 360, height: 740}, isMobile: true});
        context.setDefaultTimeout(waitLimit);
        await context.addInitScript(() => { delete globalThis.WebAssembly; });
        const page = await context.newPage();
        await page.goto(pathToFileURL(pagePath).href);
        await page.locator('body[data-ready="no-core"]').waitFor();
        const message = page.getByRole('alert');
        assert.match(await message.textContent(), /cannot run the conversion/);
        const box = await message.boundingBox();
        assert.ok(box && box.y >= 0 && box.y + box.height <= 740, `the message is not in view: ${JSON.stringify(box)}`);
        const enabled = await page.evaluate(() => [...document.querySelectorAll('input, button')].filter((control) => !control.disabled)
            .map((control) => control.id || control.textContent));
        assert.deepEqual(enabled, []);
        const caught = await page.evaluate(() => {
            const drop = new DragEvent('drop', {dataTransfer: new DataTransfer(), bubbles: true, cancelable: true});
            document.body.dispatchEvent(drop);
            return drop.defaultPrevented;
        });
        assert.equal(caught, true, 'the browser would open the dropped file itself');
        await context.close();
    });

    it('on a phone: what a pick did is in view, and Clear keeps the focus on the page\'s controls', {timeout: 60000}, async () => {
        const {page, close} = await openPage(pathToFileURL(pagePath).href, {viewport: {width: 360, height: 640}, isMobile: true, hasTouch: true});
        await chooseFiles(page, [{name: 'sample.scr', bytes: sample}, {name: 'one.tap', bytes: containerCases[1].bytes}]);
        const inView = await page.evaluate(() => {
            const top = document.getElementById('status').getBoundingClientRect().top;
            return top >= 0 && top < window.innerHeight;
        });
        assert.equal(inView, true, 'the status line is off the screen after the pick');
        assert.match(await page.getByRole('status').textContent(), /^2 files: 2 converted\.$/);
        await page.getByRole('button', {name: 'Clear the list'}).click();
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'files');
        assert.equal(await page.locator('[data-name]').count(), 0);
        await close();
    });
});
