// The page with many screens, against the program, on this machine. SCREENS
// screens (pseudo-random 6912-byte dumps, the same every run) are dropped
// on the page at once, made in its memory, and picked from disk; a tape of
// 64 MiB is picked from disk. The figures are
//
//   - the time until every one is converted (its lines and its entry in the
//     page), and the longest task the page ran meanwhile (the page must
//     never hold the browser for more than 200 ms);
//   - the same for the screens picked from disk, from the moment the
//     browser hands the page its list of files (the change event);
//   - for the tape (every block a screen, ~9,700 of them): the time until
//     all are converted and the longest task meanwhile; the renderer's
//     memory on the empty page, with the tape open, after Clear, after
//     picking it again and Clear once more;
//   - four such tapes picked at once: the renderer's most memory while
//     they are read (sampled every 50 ms), over the empty page, and after
//     Clear; the browser process's most meanwhile (the blob store, where
//     the page keeps the tapes' screens, is the browser's), over its own
//     before;
//   - a folder of FOLDER screens (3,000) dropped on the page as a file
//     manager drops it (the devtools protocol's drag events): the time from
//     the drop until its first entry is shown, and until all are converted,
//     and the longest task meanwhile;
//   - the time to make the .zip of all their BMPs and hand it to the
//     browser, and the longest task meanwhile;
//   - the renderer's memory (resident set) after both, and after a garbage
//     collection; the page's JavaScript heap;
//   - the program's whole run per screen, one process a screen, as a script
//     runs it over a folder (xargs -n 1), against the page's time per screen.
//
// The page runs ROUNDS times, each on a page just opened; the figures are
// medians, the longest tasks and the memory the largest seen. HUGE=0 leaves
// the tape out.
//
//      node bench/web.mjs              (SCREENS=10000, ROUNDS=3)
//
// Builds the release program and the page first (the release and web
// presets); TAVO and TAVO_PAGE name others to measure.
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {cpus, tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const screens = Number(process.env.SCREENS ?? 10000);
const rounds = Number(process.env.ROUNDS ?? 3);
const huge = process.env.HUGE !== '0';
const only = process.env.ONLY;   // drop, picked, huge, four or folder: that one alone
const folderScreens = Number(process.env.FOLDER ?? 3000);
// What the .zip holds (the page's choice): bmp, png or bmp-png; the PNG
// size, 1 to 8.
const zipHolds = process.env.ZIP ?? 'bmp';
const pngScale = process.env.SCALE ?? '1';
const seed = 2463534242;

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
const {launchBrowser, npmModule} = await import(pathToFileURL(join(root, 'web/browser-test/browser.mjs')).href);
const {unzipSync} = npmModule('fflate');

// The screens, made the same way here and in the page: xorshift32 bytes.
function makeDumps(count, first) {
    const dumps = [];
    let state = first;
    for (let i = 0; i < count; ++i) {
        const bytes = new Uint8Array(6912);
        for (let j = 0; j < bytes.length; ++j) {
            state ^= state << 13; state >>>= 0;
            state ^= state >>> 17;
            state ^= state << 5; state >>>= 0;
            bytes[j] = state >>> 24;
        }
        dumps.push({name: `${String(i).padStart(5, '0')}.scr`, bytes});
    }
    return dumps;
}

// The program: each screen in a process of its own, in a folder of its own.
const work = mkdtempSync(join(tmpdir(), 'tavo-web-bench-'));
const list = join(work, 'list');
const dumps = makeDumps(screens, seed);
writeFileSync(list, dumps.map(({name}) => name).join('\n') + '\n');
for (const {name, bytes} of dumps)
    writeFileSync(join(work, name), bytes);
function timeProgram() {
    const start = process.hrtime.bigint();
    run('xargs', ['-a', list, '-n', '1', tavo], {cwd: work});
    return Number(process.hrtime.bigint() - start) / 1e6;
}

// The renderers' resident memory, from the system's own account of each;
// or the browser process's, which holds the blob store.
async function rendererMemory(cdp, kind = 'renderer') {
    const {processInfo} = await cdp.send('SystemInfo.getProcessInfo');
    let largest = 0;
    for (const {type, id} of processInfo) {
        if (type !== kind)
            continue;
        try {
            const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${id}/status`, 'utf8'));
            largest = Math.max(largest, rss ? Number(rss[1]) * 1024 : 0);
        } catch {
            // gone meanwhile
        }
    }
    return largest;
}

const browser = await launchBrowser();
const chromium = browser.version();
const browserSession = await browser.newBrowserCDPSession();

// Every task of 50 ms or more from now on, and the longest since a time:
// of those running then, or (after a pick) of those begun since, the task
// that hands the page its files being the browser's own.
const watchTasks = (page) => page.evaluate(() => {
    window.benchTasks = [];
    new PerformanceObserver((found) => window.benchTasks.push(...found.getEntries().map((task) => [task.startTime, task.duration])))
        .observe({type: 'longtask'});
});
const longestTask = (page, since, begun = false) => page.evaluate(([from, after]) =>
    Math.max(0, ...window.benchTasks.filter(([start, duration]) => (after ? start : start + duration) >= from)
        .map(([, duration]) => duration)), [since, begun]);
// From the moment the page gets its files (a drop, or the chooser's change
// event) until it is busy no more.
const untilConverted = (page) => page.evaluate(() => new Promise((resolve) => {
    const results = document.getElementById('results');
    const check = () => {
        if (window.benchStart !== undefined && results.getAttribute('aria-busy') !== 'true' &&
            document.querySelectorAll('[data-state="converted"]').length > 0)
            resolve({start: window.benchStart, time: performance.now() - window.benchStart,
                count: document.querySelectorAll('[data-state="converted"]').length});
        else
            setTimeout(check, 20);
    };
    check();
}));
const handedOver = (page) => page.evaluate(() => {
    window.benchStart = undefined;
    document.addEventListener('change', () => { window.benchStart = performance.now(); }, {capture: true, once: true});
});
async function collectedMemory(context, page) {
    const pageSession = await context.newCDPSession(page);
    await pageSession.send('HeapProfiler.collectGarbage');
    await page.waitForTimeout(500);
    await pageSession.send('HeapProfiler.collectGarbage');
    await pageSession.detach();
    return rendererMemory(browserSession);
}

// SCREENS screens picked from disk, as a user picks them.
async function timePicked() {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.locator('body[data-ready="true"]').waitFor();
    await watchTasks(page);
    await handedOver(page);
    const waited = untilConverted(page);
    await page.locator('#files').setInputFiles(dumps.map(({name}) => join(work, name)));
    const picked = await waited;
    if (picked.count !== screens)
        throw new Error(`the page converted ${picked.count} of ${screens} picked screens`);
    const task = await longestTask(page, picked.start, true);
    const browsers = await longestTask(page, 0);
    await context.close();
    return {picked: picked.time, pickedTask: task, pickedBrowserTask: browsers};
}

// The tape of 64 MiB: opened, cleared, opened again, cleared again.
const hugeTape = join(work, 'huge.tap');
let hugeScreens = 0;
if (huge) {
    const block = 2 + 6914;   // the length, the flag, 6912 bytes, the checksum
    hugeScreens = Math.floor((64 * 1048576) / block);
    const tape = Buffer.alloc(hugeScreens * block);
    for (let i = 0; i < hugeScreens; ++i) {
        const at = i * block;
        tape.writeUInt16LE(6914, at);
        tape[at + 2] = 255;
        const screen = dumps[i % dumps.length].bytes;
        tape.set(screen, at + 3);
        let sum = 255;
        for (const byte of screen)
            sum ^= byte;
        tape[at + 3 + 6912] = sum;
    }
    writeFileSync(hugeTape, tape);
}
async function timeHuge() {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.locator('body[data-ready="true"]').waitFor();
    await watchTasks(page);
    const empty = await collectedMemory(context, page);
    const open = async () => {
        await handedOver(page);
        const waited = untilConverted(page);
        await page.locator('#files').setInputFiles(hugeTape);
        const opened = await waited;
        if (opened.count !== hugeScreens)
            throw new Error(`the page converted ${opened.count} of the tape's ${hugeScreens} screens`);
        return {time: opened.time, task: await longestTask(page, opened.start, true), memory: await rendererMemory(browserSession)};
    };
    const clear = async () => {
        await page.getByRole('button', {name: 'Clear the list'}).click();
        return collectedMemory(context, page);
    };
    const first = await open();
    const openCollected = await collectedMemory(context, page);
    const cleared = await clear();
    const second = await open();
    const clearedAgain = await clear();
    await context.close();
    return {hugeOpen: first.time, hugeTask: Math.max(first.task, second.task), hugeEmpty: empty, hugeMemory: Math.max(first.memory, second.memory),
        hugeOpenCollected: openCollected, hugeCleared: cleared, hugeClearedAgain: clearedAgain};
}

// Four tapes of 64 MiB at once, the renderer's memory sampled meanwhile.
async function timeFour() {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.locator('body[data-ready="true"]').waitFor();
    const empty = await collectedMemory(context, page);
    const browserEmpty = await rendererMemory(browserSession, 'browser');
    const tapes = [1, 2, 3, 4].map((i) => join(work, `huge-${i}.tap`));
    for (const tape of tapes)
        spawnSync('ln', ['-f', hugeTape, tape]);
    let most = 0;
    let browserMost = 0;
    let sampling = true;
    const sampler = (async () => {
        while (sampling) {
            most = Math.max(most, await rendererMemory(browserSession));
            browserMost = Math.max(browserMost, await rendererMemory(browserSession, 'browser'));
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
    })();
    await handedOver(page);
    const waited = untilConverted(page);
    await page.locator('#files').setInputFiles(tapes);
    const opened = await waited;
    sampling = false;
    await sampler;
    if (opened.count !== 4 * hugeScreens)
        throw new Error(`the page converted ${opened.count} of the tapes' ${4 * hugeScreens} screens`);
    const openCollected = await collectedMemory(context, page);
    // (Clicked in the page: Playwright's search by role takes seconds in a
    // list of 38,812 entries.)
    await page.evaluate(() => document.getElementById('clear').click());
    const cleared = await collectedMemory(context, page);
    await context.close();
    return {fourTime: opened.time, fourEmpty: empty, fourMost: most, fourOpenCollected: openCollected, fourCleared: cleared,
        fourBrowser: browserMost - browserEmpty};
}

// A folder of screens on disk, dropped on the page.
const folder = join(work, 'folder');
async function timeFolder() {
    spawnSync('mkdir', ['-p', folder]);
    for (const {name, bytes} of dumps.slice(0, folderScreens))
        writeFileSync(join(folder, name), bytes);
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.locator('body[data-ready="true"]').waitFor();
    await watchTasks(page);
    await page.evaluate(() => {
        window.benchStart = undefined;
        window.benchFirst = undefined;
        document.addEventListener('drop', () => { window.benchStart = performance.now(); }, {capture: true, once: true});
        const watch = new MutationObserver(() => {
            if (window.benchStart !== undefined && document.querySelector('[data-name]')) {
                window.benchFirst = performance.now() - window.benchStart;
                watch.disconnect();
            }
        });
        watch.observe(document.getElementById('results'), {childList: true, subtree: true});
    });
    const waited = untilConverted(page);
    const cdp = await context.newCDPSession(page);
    const data = {items: [], files: [folder], dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop'])
        await cdp.send('Input.dispatchDragEvent', {type, x: 200, y: 200, data});
    const dropped = await waited;
    if (dropped.count !== folderScreens)
        throw new Error(`the page converted ${dropped.count} of the folder's ${folderScreens} screens`);
    const first = await page.evaluate(() => window.benchFirst);
    const task = await longestTask(page, dropped.start, true);
    await context.close();
    return {folderFirst: first, folderAll: dropped.time, folderTask: task};
}

async function timePage() {
    const context = await browser.newContext({acceptDownloads: true});
    const page = await context.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.locator('body[data-ready="true"]').waitFor();
    // The files, made in the page beforehand: not the page's own work.
    await page.evaluate(({count, first, source}) => {
        const make = new Function(`return ${source}`)();
        const transfer = new DataTransfer();
        for (const {name, bytes} of make(count, first))
            transfer.items.add(new File([bytes], name));
        window.benchFiles = transfer;
        // Every task of 50 ms or more, from now on.
        window.benchTasks = [];
        new PerformanceObserver((found) => window.benchTasks.push(...found.getEntries().map((task) => [task.startTime, task.duration])))
            .observe({type: 'longtask'});
    }, {count: screens, first: seed, source: makeDumps.toString()});
    const longest = (since) => page.evaluate((from) =>
        Math.max(0, ...window.benchTasks.filter(([start, duration]) => start + duration >= from).map(([, duration]) => duration)), since);

    // Converting: from the drop until the page is busy no more.
    const convert = await page.evaluate(() => new Promise((resolve) => {
        const results = document.getElementById('results');
        const start = performance.now();
        document.querySelector('main').dispatchEvent(new DragEvent('drop', {dataTransfer: window.benchFiles, bubbles: true, cancelable: true}));
        window.benchFiles = null;
        const check = () => {
            if (results.getAttribute('aria-busy') !== 'true' && document.querySelectorAll('[data-state="converted"]').length > 0)
                resolve({start, time: performance.now() - start, count: document.querySelectorAll('[data-state="converted"]').length});
            else
                setTimeout(check, 20);
        };
        check();
    }));
    if (convert.count !== screens)
        throw new Error(`the page converted ${convert.count} of ${screens} screens`);
    const convertTask = await longest(convert.start);

    // The .zip: from the click until the browser has it.
    await page.locator('#zip-holds').selectOption(zipHolds);
    await page.locator('#png-scale').selectOption(pngScale);
    const zipStart = await page.evaluate(() => performance.now());
    const begun = process.hrtime.bigint();
    const [download] = await Promise.all([page.waitForEvent('download', {timeout: 600000}), page.locator('#zip').click()]);
    const zipBytes = readFileSync(await download.path());
    const zipTime = Number(process.hrtime.bigint() - begun) / 1e6;
    await page.waitForFunction(() => document.getElementById('zip').getAttribute('aria-busy') === null);
    const zipTask = await longest(zipStart);
    let stored = 0;
    unzipSync(zipBytes, {filter: () => (++stored, false)});
    const files = zipHolds === 'bmp-png' ? 2 * screens : screens;
    if (stored !== files)
        throw new Error(`the .zip holds ${stored} of ${files} files`);

    const memory = await rendererMemory(browserSession);
    const pageSession = await context.newCDPSession(page);
    await pageSession.send('HeapProfiler.collectGarbage');
    const memoryAfterCollection = await rendererMemory(browserSession);
    const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
    await context.close();
    return {convert: convert.time, convertTask, zip: zipTime, zipTask, zipSize: zipBytes.length, memory, memoryAfterCollection, heap};
}

const program = [];
const pages = [];
try {
    for (let round = 0; round < rounds; ++round) {
        if (!only)
            program.push(timeProgram());
        pages.push({...(!only || only === 'drop' ? await timePage() : {}), ...(!only || only === 'picked' ? await timePicked() : {}),
            ...(huge && (!only || only === 'huge') ? await timeHuge() : {}),
            ...(huge && (!only || only === 'four') ? await timeFour() : {}),
            ...(!only || only === 'folder' ? await timeFolder() : {})});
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
const of = (key) => pages.map((figures) => figures[key]);
const ms = (values) => `${median(values).toFixed(0).padStart(7)} ms   (${values.map((value) => value.toFixed(0)).join(', ')})`;
const mb = (bytes) => `${(bytes / 1048576).toFixed(0)} MB`;
console.log(`${screens} screens, ${rounds} rounds, ${cpus().length} cores, ${cpus()[0]?.model ?? 'unknown processor'}`);
console.log(`Chromium ${chromium}, headless; the page from file://`);
if ('convert' in pages[0]) {
    console.log(`the program, one process a screen (xargs -n 1)    ${ms(program)}`);
    console.log(`the page, dropped at once, until all converted    ${ms(of('convert'))}`);
    console.log(`  the longest task meanwhile                      ${Math.max(...of('convertTask')).toFixed(0).padStart(7)} ms   (0: none of 50 ms or more)`);
    console.log(`the page's .zip of all (${zipHolds}${zipHolds === 'bmp' ? '' : `, PNG ${pngScale}x`}), until the browser has it ` +
        `${ms(of('zip'))}   ${mb(median(of('zipSize')))}`);
    console.log(`  the longest task meanwhile                      ${Math.max(...of('zipTask')).toFixed(0).padStart(7)} ms`);
    console.log(`the renderer's memory after both                  ${mb(Math.max(...of('memory')))}; after a garbage collection ` +
        `${mb(Math.max(...of('memoryAfterCollection')))}; JavaScript heap ${mb(Math.max(...of('heap')))}`);
    console.log(`the program's whole run per screen / the page's time per screen: ${(median(program) / median(of('convert'))).toFixed(1)}`);
}
if ('picked' in pages[0]) {
    console.log(`the page, picked from disk, from the change event  ${ms(of('picked'))}`);
    console.log(`  the longest task of the page's meanwhile        ${Math.max(...of('pickedTask')).toFixed(0).padStart(7)} ms; ` +
        `the browser's, handing over the files, ${Math.max(...of('pickedBrowserTask')).toFixed(0)} ms`);
}
if ('hugeOpen' in pages[0]) {
    console.log(`a tape of 64 MiB (${hugeScreens} screens), picked, until all converted ${ms(of('hugeOpen'))}`);
    console.log(`  the longest task meanwhile                      ${Math.max(...of('hugeTask')).toFixed(0).padStart(7)} ms`);
    const most = (key) => mb(Math.max(...of(key)));
    console.log(`  the renderer: empty ${most('hugeEmpty')}; the tape open ${most('hugeMemory')} (collected ${most('hugeOpenCollected')}); ` +
        `after Clear ${most('hugeCleared')}; picked again and cleared ${most('hugeClearedAgain')}`);
}
if ('fourMost' in pages[0]) {
    const most = (key) => mb(Math.max(...of(key)));
    console.log(`four such tapes picked at once, until all converted ${ms(of('fourTime'))}`);
    console.log(`  the renderer: empty ${most('fourEmpty')}; at most while read ${most('fourMost')} ` +
        `(${mb(Math.max(...pages.map((figures) => figures.fourMost - figures.fourEmpty)))} over empty); all open, collected ` +
        `${most('fourOpenCollected')}; after Clear ${most('fourCleared')} ` +
        `(${mb(Math.max(...pages.map((figures) => figures.fourCleared - figures.fourEmpty)))} over empty)`);
    console.log(`  the browser process at most meanwhile, over its own before: ${most('fourBrowser')}`);
}
if ('folderFirst' in pages[0]) {
    console.log(`a folder of ${folderScreens} screens dropped, until its first entry ${ms(of('folderFirst'))}`);
    console.log(`  until all converted                             ${ms(of('folderAll'))}`);
    console.log(`  the longest task meanwhile                      ${Math.max(...of('folderTask')).toFixed(0).padStart(7)} ms`);
}
