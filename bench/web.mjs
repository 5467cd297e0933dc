// The page against the program, side by side on this machine: the time per
// screen when SCREENS screens are dropped on the page at once, until every
// one is converted (its BMP made, its picture and its download link in the
// page) and until every picture is also decoded; against the time per
// screen of the program's whole run, one process a screen, as a script runs
// it over a folder (xargs -n 1). The two alternate, ROUNDS times each; the
// figures are medians.
//
//      node bench/web.mjs              (SCREENS=1000, ROUNDS=5)
//
// Builds the release program and the page first (the release and web
// presets); TAVO and TAVO_PAGE name others to measure.
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {cpus, tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const screens = Number(process.env.SCREENS ?? 1000);
const rounds = Number(process.env.ROUNDS ?? 5);

function run(command, args, options = {}) {
    const result = spawnSync(command, args, {cwd: root, stdio: ['ignore', 'ignore', 'inherit'], ...options});
    if (result.status !== 0)
        throw new Error(`${command} ${args.join(' ')}: ${result.error ?? `exit status ${result.status}`}`);
    return result;
}
if (!process.env.TAVO)
    for (const step of [['--preset', 'release'], ['--build', '--preset', 'release']])
        run('cmake', step);
if (!process.env.TAVO_PAGE)
    for (const step of [['--preset', 'web'], ['--build', '--preset', 'web']])
        run('cmake', step);
const tavo = process.env.TAVO ?? join(root, 'build/release/tavo');
const pagePath = process.env.TAVO_PAGE ?? join(root, 'build/web/index.html');
process.env.TAVO_WEB_MODULES ??= join(root, 'build/web/web/node_modules');
const {launchBrowser} = await import(pathToFileURL(join(root, 'web/test/browser.mjs')).href);

// The screens: pseudo-random dumps of 6912 bytes, the same every run.
const dumps = [];
let state = 2463534242;
for (let i = 0; i < screens; ++i) {
    const bytes = Buffer.alloc(6912);
    for (let j = 0; j < bytes.length; ++j) {
        state ^= state << 13; state >>>= 0;
        state ^= state >>> 17;
        state ^= state << 5; state >>>= 0;
        bytes[j] = state >>> 24;
    }
    dumps.push({name: `${String(i).padStart(5, '0')}.scr`, bytes});
}

// The program: each screen in a process of its own, in a folder of its own.
const work = mkdtempSync(join(tmpdir(), 'tavo-web-bench-'));
const list = join(work, 'list');
writeFileSync(list, dumps.map(({name}) => name).join('\n') + '\n');
for (const {name, bytes} of dumps)
    writeFileSync(join(work, name), bytes);
function timeProgram() {
    const start = process.hrtime.bigint();
    run('xargs', ['-a', list, '-n', '1', tavo], {cwd: work});
    return Number(process.hrtime.bigint() - start) / 1e6;
}

// The page: all the screens dropped at once on a page just opened.
const browser = await launchBrowser();
const chromium = browser.version();
const payload = dumps.map(({name, bytes}) => ({name, data: bytes.toString('base64')}));
async function timePage() {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.locator('body[data-ready="true"]').waitFor();
    const times = await page.evaluate(async (files) => {
        const transfer = new DataTransfer();
        for (const {name, data} of files)
            transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
        let done = 0;
        let start = 0;
        const converted = new Promise((resolve) => {
            new MutationObserver((changes, observer) => {
                for (const change of changes)
                    if (change.oldValue === 'reading')
                        ++done;
                if (done === files.length) {
                    observer.disconnect();
                    resolve(performance.now());
                }
            }).observe(document.getElementById('results'),
                {subtree: true, attributes: true, attributeFilter: ['data-state'], attributeOldValue: true});
        });
        start = performance.now();
        document.querySelector('main').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        const convertedAt = await converted;
        // Only the pictures near the screen are loaded; the others when scrolled to.
        const shown = [...document.querySelectorAll('[data-name] img')].filter((image) => image.src);
        await Promise.all(shown.map((image) => image.decode()));
        const decodedAt = performance.now();
        return {converted: convertedAt - start, decoded: decodedAt - start, shown: shown.length,
            count: document.querySelectorAll('[data-state="converted"]').length};
    }, payload);
    await page.close();
    if (times.count !== screens)
        throw new Error(`the page converted ${times.count} of ${screens} screens`);
    return times;
}

const program = [];
const converted = [];
const decoded = [];
try {
    await timePage();   // once to warm up, not counted
    for (let round = 0; round < rounds; ++round) {
        program.push(timeProgram());
        const page = await timePage();
        converted.push(page.converted);
        decoded.push(page.decoded);
    }
} finally {
    await browser.close();
    rmSync(work, {recursive: true, force: true});
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const perScreen = (values) => median(values) * 1000 / screens;   // microseconds
const row = (what, values) => console.log(`${what.padEnd(52)} ${perScreen(values).toFixed(1).padStart(8)} µs` +
    `   (${values.map((value) => value.toFixed(0)).join(', ')} ms for ${screens})`);
console.log(`${screens} screens, ${rounds} rounds, ${cpus().length} cores, ${cpus()[0]?.model ?? 'unknown processor'}`);
console.log(`Chromium ${chromium}, headless; the page from file://`);
row('the program, one process a screen (xargs -n 1)', program);
row('the page, dropped at once, until all converted', converted);
row('the page, dropped at once, until all decoded too', decoded);
console.log(`the program's whole run per screen / the page's time per screen: ` +
    `${(median(program) / median(converted)).toFixed(1)} (converted), ${(median(program) / median(decoded)).toFixed(1)} (decoded)`);
