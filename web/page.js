// The page: screen files, tapes and snapshots in, through the WebAssembly
// core (exports.cpp), BMP and PNG files out, each with the lines the
// program prints for it. The work is done in slices that hand the browser
// back its thread often, so that thousands of files never freeze the page;
// a BMP or PNG is made again from its screen when it is needed, never kept
// for every entry. The rules that need no document are in model.mjs, the
// order of the work in schedule.mjs; this file is what touches the
// document.
import {
    State, cutParts, entriesOfFile, entryFolder, handleFolder, kindOf, parseKinds, pathOrder, readFolder, shownName, shownState,
    statusText, waiting, zipNames,
} from './model.mjs';
import {Step, addEntries, convertAgain, hasWork, newScreens, newWork, replaceEntry, screenWindows, startReads, step} from './schedule.mjs';

const status = document.getElementById('status');
const filesInput = document.getElementById('files');
const folderInput = document.getElementById('folder');
const picked = document.getElementById('picked');

// Files dropped anywhere on the page are the page's, also when it cannot
// convert them: the browser must not open them instead.
let dropped = () => {};
let dragDepth = 0;
document.addEventListener('dragenter', (event) => {
    event.preventDefault();
    if (++dragDepth === 1)
        document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => {
    if (--dragDepth <= 0) {
        dragDepth = 0;
        document.body.classList.remove('dragging');
    }
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    document.body.classList.remove('dragging');
    if (event.dataTransfer)
        dropped(event.dataTransfer);
});

function base64Bytes(text) {
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i)
        bytes[i] = binary.charCodeAt(i);
    return bytes;
}

// The core, from the module inlined in the page. This instance converts;
// tapes and snapshots are read by workers, each with an instance of its own
// (reader.js). It imports nothing.
let coreModule;
let core;
try {
    coreModule = new WebAssembly.Module(base64Bytes(document.getElementById('core').textContent));
    core = new WebAssembly.Instance(coreModule, {}).exports;
    core._initialize?.();
} catch (error) {
    const problem = document.getElementById('no-core');
    problem.textContent = `This browser cannot run the conversion (WebAssembly${error?.message ? `: ${error.message}` : ''}), ` +
        'so this page can convert nothing here. A browser with WebAssembly allowed can.';
    problem.hidden = false;
    for (const control of document.querySelectorAll('input, button, select, textarea'))
        control.disabled = true;
    status.textContent = 'Nothing can be converted in this browser.';
    dropped = () => problem.scrollIntoView({block: 'start'});
    document.body.dataset.ready = 'no-core';
}
if (core)
    start();

function start() {
    const decoder = new TextDecoder();
    const encoder = new TextEncoder();
    const memoryOf = (exports) => new Uint8Array(exports.memory.buffer);   // anew after every call: memory may grow
    const textOf = (exports, at, length) => decoder.decode(memoryOf(exports).subarray(at >>> 0, (at >>> 0) + (length >>> 0)));
    const memory = () => memoryOf(core);
    const headSize = core.file_head_size() >>> 0;
    const bmpSize = core.bmp_size() >>> 0;
    // The bytes of a screen's memory, which convert_memory() reads from the
    // start of file_head().
    const screenSize = core.memory_size() >>> 0;
    const endings = parseKinds(textOf(core, core.kinds(), core.kinds_length()));

    const switchBoxes = ['inverse', 'black-white', 'bright-on', 'bright-off'].map((id) => document.getElementById(id));
    const [, , brightOn, brightOff] = switchBoxes;
    const zoomRadios = [...document.querySelectorAll('input[name="zoom"]')];
    const pngScale = document.getElementById('png-scale');
    const zipHolds = document.getElementById('zip-holds');
    const zipButton = document.getElementById('zip');
    const zipLabel = zipButton.textContent;
    const zipProblem = document.getElementById('zip-problem');
    const clearButton = document.getElementById('clear');
    const results = document.getElementById('results');

    // The list's work (schedule.mjs): its entries, one a screen, in the
    // order the files came and, inside a file, in file order, and one for
    // each fault found in a file and each folder that could not be read;
    // and what is left to do with them. An entry's state (model.mjs) says
    // what it is; its bytes are what the core converts: the first bytes of
    // a screen file (all the core ever looks at), or, for a screen of a
    // tape or snapshot, its place in the tape's screens (newScreens), read
    // back when it is converted. Its BMP is kept only while it is near the
    // screen or being saved.
    let work = newWork();
    // Each Clear begins a new list: what is still being read for the old
    // one is dropped when it arrives.
    let list = 0;
    // The names of the files the list's entries save (model.mjs): each
    // given once in a list, the same for a link and in the .zip.
    let bmpNames = zipNames('.bmp');
    let pngNames = zipNames('.png');

    // A .zip archive, by the core's rule for what a file is (its name).
    const archiveInput = 1;   // input_of's number for an archive (exports.cpp)
    function isArchive(name) {
        const bytes = encoder.encode(name);
        const at = core.output_name(bytes.length) >>> 0;
        if (at === 0)
            return false;
        memory().set(bytes, at);
        return core.input_of(0, 0) === archiveInput;
    }

    const Input = Object.freeze({head: 'head', memory: 'memory', unreadable: 'unreadable'});
    function newEntry(file, path, fields) {
        const entry = {
            list, name: file.name, path, heading: path + file.name, file, kind: kindOf(file.name, endings), archive: false,
            state: State.reading,
            input: Input.head, bytes: new Uint8Array(0), screens: null, index: 0, screen: 1, stem: file.name, origin: '', fault: '',
            lines: '', element: null, visible: false, saving: false, url: '', bmp: null, bmpName: '', pngName: '', ...fields,
        };
        if (entry.kind < 0 && fields.archive === undefined && entry.state === State.reading)
            entry.archive = isArchive(file.name);
        // A screen's names, given once, in the order of the list: what its
        // links say is what the browser saves, and what the .zip holds. (A
        // tape, snapshot or archive's own entry only stands in for its
        // screens.)
        if (entry.screen > 0 && ((entry.kind < 0 && !entry.archive) || entry.state === State.placing)) {
            entry.bmpName = bmpNames.give(entry.stem);
            entry.pngName = pngNames.give(entry.stem);
        }
        return entry;
    }

    // The switches as the program takes them: inverse, black-white, bright
    // on, bright off.
    const switches = () => switchBoxes.map((box) => box.checked);

    // A screen of a tape or snapshot, read back from the tape's screens
    // (schedule.mjs): a window of them at a time, a few windows kept.
    const windows = screenWindows({perWindow: 256, kept: 4, arrived: () => { workSoon(); lookSoon(); }});
    // An entry's bytes now: null when its screen is being read back.
    const bytesNow = (entry) => (entry.input === Input.memory ? windows.now(entry.screens, entry.index) : entry.bytes);
    const bytesOf = async (entry) => (entry.input === Input.memory ? windows.bytes(entry.screens, entry.index) : entry.bytes);

    // One conversion of an entry's bytes, as one run of the program: the
    // lines it prints from "Create file:" on, and the BMP, or null when it
    // writes none.
    function runCore(entry, bytes, [inverse, blackWhite, on, off]) {
        if (entry.input === Input.unreadable) {
            core.unreadable();
        } else {
            const name = encoder.encode(`${entry.stem}.bmp`);
            const at = core.output_name(name.length) >>> 0;
            if (at === 0)
                return {lines: 'Out of memory\n', bmp: null};
            memory().set(name, at);
            memory().set(bytes, core.file_head() >>> 0);
            const made = entry.input === Input.memory ? core.convert_memory(inverse, blackWhite, on, off)
                : core.convert(bytes.length, inverse, blackWhite, on, off);
            if (made) {
                const bmpAt = core.bmp() >>> 0;
                return {lines: linesSoFar(), bmp: memory().slice(bmpAt, bmpAt + bmpSize)};
            }
        }
        return {lines: linesSoFar(), bmp: null};
    }
    const linesSoFar = () => textOf(core, core.lines(), core.lines_length());

    // The PNG of an entry, as tavo-screens --png --scale N writes it (N the
    // PNG size chosen): the core's PNG of the conversion; null when there
    // is none.
    const pngWidth = () => 256 * Number(pngScale.value);
    function pngOf(entry, bytes, flags, width) {
        if (runCore(entry, bytes, flags).bmp === null || !core.png(width))
            return null;
        const at = core.png_bytes() >>> 0;
        return memory().slice(at, at + (core.png_size() >>> 0));
    }

    // Why a conversion made no file, in plain words.
    function whyNot(entry, bytes, flags) {
        if (entry.input === Input.unreadable)
            return 'No file was made: the browser could not read this file. It was moved, removed or changed ' +
                'after it was picked: pick it again to convert it as it is now.';
        if (flags[2] && flags[3] && runCore(entry, bytes, [false, false, false, false]).bmp !== null)
            return 'No file was made: Bright on and Bright off cannot both be set, as the program says.';
        return 'No file was made: the file is too short for the program to take it for a screen dump.';
    }

    // ---- Entries on the page ----------------------------------------------

    const entryOf = new WeakMap();
    function makeElement(entry) {
        const item = document.createElement('li');
        item.className = 'screen';
        item.dataset.name = entry.name;
        item.dataset.state = shownState(entry.state);
        item.append(Object.assign(document.createElement('h3'), {textContent: shownName(entry.heading)}));
        entry.element = item;
        entryOf.set(item, entry);
        return item;
    }

    // The list is in parts of at most 100 entries, each a list of its own: a
    // change in one entry then lays out its own part again, not the whole
    // list, and a part far from the screen is not laid out at all.
    const partSize = 100;
    const newPart = () => Object.assign(document.createElement('ol'), {className: 'part'});
    function place(placed) {
        for (const entry of placed) {
            let part = results.lastElementChild;
            if (part === null || part.childElementCount >= partSize) {
                part = newPart();
                results.append(part);
            }
            part.append(makeElement(entry));
        }
    }
    // A part grown past its size by entries put in its middle gives its
    // last entries to new parts after it.
    function balance(part) {
        const [first, ...more] = cutParts(part.childElementCount, partSize);
        const children = [...part.children];
        let at = first;
        for (const count of more) {
            const next = newPart();
            next.append(...children.slice(at, at + count));
            part.after(next);
            part = next;
            at += count;
        }
    }

    const paragraph = (className, text) => Object.assign(document.createElement('p'), {className, textContent: text});

    // The entry as it now is: its heading and origin, then the picture, the
    // program's lines and the downloads, or why there are none. The picture
    // and the PNG button, an entry's heaviest elements, are made only while
    // it is near the screen (address()); their places keep their size.
    function render(entry, why) {
        const item = entry.element;
        const parts = [Object.assign(document.createElement('h3'), {textContent: shownName(entry.heading)})];
        item.dataset.state = shownState(entry.state);
        if (entry.screen > 0)
            item.dataset.screen = String(entry.screen);
        else
            delete item.dataset.screen;
        if (entry.origin)
            parts.push(paragraph('origin', entry.origin));
        if (entry.state === State.fault) {
            parts.push(paragraph('why', entry.fault));
            item.replaceChildren(...parts);
            return;
        }
        const picture = document.createElement('div');
        picture.className = 'picture';
        const lines = document.createElement('pre');
        lines.textContent = entry.lines;
        if (entry.state === State.converted) {
            const {bmpName} = entry;
            const bmpLink = document.createElement('a');
            bmpLink.href = '#';   // the BMP's own address once it is needed
            bmpLink.download = bmpName;
            bmpLink.textContent = bmpName;
            bmpLink.setAttribute('aria-label', `Download ${bmpName}`);
            const downloads = document.createElement('p');
            downloads.className = 'downloads';
            downloads.append(bmpLink);
            parts.push(picture, lines, downloads);
        } else {
            picture.append(paragraph('none', 'No picture'));
            parts.push(picture, lines, paragraph('why', why));
        }
        item.replaceChildren(...parts);
    }

    // Converts an entry with the switches as they are now, and shows it;
    // false when its screen is being read back, and it waits.
    function convertEntry(entry) {
        const bytes = entry.state === State.fault ? null : bytesNow(entry);
        if (bytes === null && entry.state !== State.fault) {
            if (entry.screens.fault === '')
                return false;
            entry.state = State.fault;
            entry.fault = `The page could not read this screen back from the browser's store (${entry.screens.fault}): ` +
                'pick the file again to convert it.';
        }
        forget(entry);
        if (entry.state === State.fault) {
            render(entry, '');
            return true;
        }
        const flags = switches();
        const {lines, bmp} = runCore(entry, bytes, flags);
        entry.lines = lines;
        entry.state = bmp !== null ? State.converted : State.failed;
        render(entry, bmp === null ? whyNot(entry, bytes, flags) : '');
        if (bmp !== null && entry.visible)
            address(entry, bmp);
        return true;
    }

    // A BMP gets an address (a blob: URL, for its picture and its link) only
    // when it comes near the screen or its link is used, and loses it when
    // it leaves: the screen's bytes and the switches make it again (once
    // they are read back: their arrival looks again).
    function address(entry, bmp = null) {
        if (entry.state !== State.converted || entry.url !== '')
            return;
        const bytes = bmp === null ? bytesNow(entry) : null;
        if (bmp === null && bytes === null)
            return;
        entry.bmp = bmp ?? runCore(entry, bytes, switches()).bmp;
        if (entry.bmp === null)
            return;
        entry.url = URL.createObjectURL(new Blob([entry.bmp], {type: 'image/bmp'}));
        const image = document.createElement('img');
        image.width = 256;
        image.height = 192;
        image.alt = `${shownName(entry.heading)} as converted`;
        image.src = entry.url;
        entry.element.querySelector('.picture').replaceChildren(image);
        const link = entry.element.querySelector('a[download]');
        link.href = entry.url;
        const pngButton = document.createElement('button');
        pngButton.type = 'button';
        pngButton.className = 'png';
        pngButton.textContent = entry.pngName;
        pngButton.setAttribute('aria-label', `Download ${entry.pngName}`);
        link.after(' ', pngButton);
    }
    function forget(entry) {
        if (entry.url !== '') {
            URL.revokeObjectURL(entry.url);
            const link = entry.element.querySelector('a[download]');
            if (link) {
                link.href = '#';
                entry.element.querySelector('.picture').replaceChildren();
                link.parentElement.replaceChildren(link);
            }
        }
        entry.url = '';
        entry.bmp = null;
    }

    // The entries within a screen's height of the screen, found after each
    // scroll, resize and change of the list: the parts of the list lie in
    // reading order, so the first part near the screen is found by halving,
    // and the others follow it (an observer of every entry costs the
    // browser at every drawing in proportion to the entries: docs/SPEED.md).
    let near = new Set();
    let looking = false;
    function lookSoon() {
        if (!looking) {
            looking = true;
            requestAnimationFrame(look);
        }
    }
    function look() {
        looking = false;
        const parts = results.children;
        const top = -window.innerHeight;
        const bottom = 2 * window.innerHeight;
        let first = 0;
        for (let last = parts.length; first < last;) {
            const middle = (first + last) >> 1;
            if (parts[middle].getBoundingClientRect().bottom < top)
                first = middle + 1;
            else
                last = middle;
        }
        const now = new Set();
        for (let i = first; i < parts.length && parts[i].getBoundingClientRect().top <= bottom; ++i)
            for (const item of parts[i].children) {
                const box = item.getBoundingClientRect();
                const entry = entryOf.get(item);
                if (entry && box.bottom >= top && box.top <= bottom)
                    now.add(entry);
            }
        for (const entry of near) {
            if (now.has(entry))
                continue;
            entry.visible = false;
            if (entry.saving)
                entry.saving = false;   // its download may still be under way
            else
                forget(entry);
        }
        for (const entry of now) {
            entry.visible = true;
            address(entry);
        }
        near = now;
    }
    window.addEventListener('scroll', lookSoon, {passive: true});
    window.addEventListener('resize', lookSoon);

    // ---- The work, in slices ----------------------------------------------

    let working = false;
    const slice = 30;   // milliseconds of work before the browser has its turn
    // The browser's turn: a message to the page itself comes back after
    // whatever else is waiting (input, drawing), and without the few
    // milliseconds a timer of 0 costs once timers nest.
    const turns = new MessageChannel();
    const turnsWaiting = [];
    turns.port1.onmessage = () => turnsWaiting.shift()?.();
    const browserTurn = () => new Promise((resolve) => {
        turnsWaiting.push(resolve);
        turns.port2.postMessage(null);
    });

    // What the work does with the document.
    const hands = {place, open: openSome, convert: convertEntry};
    const now = () => performance.now();
    function workSoon() {
        if (!working) {
            working = true;
            browserTurn().then(slices);
        }
    }
    // A slice that waits for a tape's screens ends the slices until they
    // come (windows' arrived() begins them again).
    function slices() {
        const stands = step(work, hands, now, now() + slice);
        lookSoon();
        if (stands === Step.done || now() - updated > shownEvery)
            update();
        if (stands === Step.more)
            browserTurn().then(slices);
        else
            working = false;
    }
    // A change on the page makes the browser draw it again, which costs
    // more the longer the list is (docs/SPEED.md): the counts are shown four
    // times a second while the work goes on.
    const shownEvery = 250;
    let updated = 0;

    // ---- Tapes and snapshots ----------------------------------------------

    // A tape or snapshot, read by a reader (reader.js): its entries take the
    // place of the file's own, then are put on the page and converted some
    // at a time, each slice a few of them, once their screens are read back.
    const placedEach = 50;
    function openSome(job) {
        const {placeholder} = job;
        if (job.made.length === 0) {
            // A screen dump in an archive is converted as a file is, from its
            // first bytes; the others from the tape's screens, in order.
            let index = 0;
            job.made = entriesOfFile(placeholder.name, job.things, placeholder.path).map((found, i) => {
                const fields = {heading: found.heading, screen: found.screen, stem: found.stem ?? placeholder.name, origin: found.origin ?? '',
                    fault: found.fault ?? '', state: State.placing, archive: false};
                const {head} = job.things[i];
                return newEntry(placeholder.file, '', head !== undefined ? {...fields, input: Input.head, bytes: job.heads[head]}
                    : {...fields, input: Input.memory, screens: job.screens, index: found.screen > 0 ? index++ : 0});
            });
            replaceEntry(work, placeholder, job.made);
            job.anchor = placeholder.element;
            return Step.more;
        }
        const placing = job.made.slice(job.placed, job.placed + placedEach);
        if (placing.some((entry) => entry.screen > 0 && bytesNow(entry) === null && entry.screens.fault === ''))
            return Step.waiting;
        job.placed += placing.length;
        for (const entry of placing)
            if (entry.screen === 0)
                entry.state = State.fault;
        const elements = placing.map(makeElement);
        job.anchor.after(...elements);
        job.anchor = elements[elements.length - 1];
        balance(job.anchor.parentElement);
        for (const entry of placing)
            convertEntry(entry);
        if (job.placed < job.made.length)
            return Step.more;
        const part = placeholder.element.parentElement;
        placeholder.element.remove();
        if (part.childElementCount === 0)
            part.remove();
        return Step.done;
    }

    // ---- Reading ----------------------------------------------------------

    // Why a folder or a file in a dropped folder could not be read. A page
    // opened from file:// may not be let read a dropped folder through its
    // entries at all (Chromium's fail there, in words that say nothing a
    // user can act on): the folder chooser reads it there.
    function unreadWhy(path, error, byEntries) {
        const name = shownName(path.replace(/\/$/, ''));
        if (!path.endsWith('/'))
            return `The file ${name} inside a dropped folder could not be read (${error}).`;
        if (byEntries && location.protocol === 'file:')
            return `The folder ${name} was not read: this browser does not let a page opened from a file read a folder ` +
                'dropped on it. Choose the folder with "A whole folder" above instead, which reads it here.';
        return `The folder ${name} could not be read (${error}), so nothing in it was converted. ` +
            'Pick or drop the files inside it, or the folder once it can be read.';
    }

    // New files, each {file, path} (path: the folders it was found in), and
    // the folders that could not be read ({path, error}): each entry shown
    // as soon as its file has been read; one that cannot be read, or holds
    // no screen, stops none of the others. A drop may come in parts: `so
    // far` counts the files of all its parts, and only the first brings the
    // status line into view.
    async function add(files, unread = [], {soFar = 0, first = true} = {}) {
        const added = files.map(({file, path}) => newEntry(file, path, {}));
        for (const {path, error, byEntries} of unread)
            added.push(newEntry({name: path.replace(/\/$/, '')}, '', {state: State.fault, screen: 0, input: Input.unreadable,
                fault: unreadWhy(path, error, byEntries)}));
        if (added.length === 0)
            return;
        addEntries(work, added, added.filter((entry) => entry.state === State.fault));
        const count = soFar + added.length;
        picked.textContent = `${count} ${count === 1 ? 'file' : 'files'} picked: see the pictures below.`;
        update();
        workSoon();
        // What happened is in view, on a phone too.
        if (first && (status.getBoundingClientRect().top > window.innerHeight * 0.6 || status.getBoundingClientRect().bottom < 0))
            status.scrollIntoView({block: 'start'});

        const reading = added.filter((entry) => entry.state === State.reading);
        readContainers(reading.filter((entry) => entry.kind >= 0 || entry.archive));
        await readPlain(reading.filter((entry) => entry.kind < 0 && !entry.archive));
    }

    // Read, for the list it was read for.
    const arrived = (entry) => entry.list === list;

    // Plain files, a group at a time in each of a few lanes; a group begins
    // in a task of its own (starting a read of many files costs some ms).
    async function readPlain(plain) {
        let next = 0;
        const lane = async () => {
            while (next < plain.length) {
                const group = plain.slice(next, next + groupSize);
                next += groupSize;
                await browserTurn();
                await readGroup(group);
                work.toConvert.push(...group.filter(arrived));
                workSoon();
            }
        };
        await Promise.all(Array.from({length: 8}, lane));
    }

    // The start of each plain file, a group at a time, each file read as a
    // stream until its first headSize bytes and one more (so that a file no
    // longer than them is known whole): the page never asks a picked file
    // its size or for a slice of it, which Chromium answers by looking the
    // file up on the page's own thread (docs/SPEED.md), and the streams'
    // reads overlap. A file gone or changed since it was picked fails its
    // read, an empty one too when it is gone.
    const groupSize = 64;
    async function readGroup(group) {
        await Promise.all(group.map(async (entry) => {
            try {
                entry.bytes = await readHead(entry.file);
                entry.input = Input.head;
                judge(entry);
            } catch {
                entry.input = Input.unreadable;
            }
        }));
    }
    // What a plain file is, by the core's rule (input_of), which
    // tavo-screens reads files by: a screen dump is converted, as tavo
    // converts it; a picture (a BMP or PNG, such as the page saves) is
    // passed over, and anything else is not read, each said so. A file
    // longer than its first bytes is asked its size only when the core
    // finds it none of these by them, since a BMP is known by its size.
    const inputPicture = 3;   // input_of's numbers (exports.cpp)
    const inputNone = 4;
    function inputOf(entry, size) {
        const name = encoder.encode(entry.name);
        const at = core.output_name(name.length) >>> 0;
        if (at !== 0)
            memory().set(name, at);
        const head = entry.bytes.subarray(0, headSize);
        memory().set(head, core.file_head() >>> 0);
        return core.input_of(size, head.length);
    }
    function judge(entry) {
        const whole = entry.bytes.length <= headSize;
        let input = inputOf(entry, whole ? entry.bytes.length : headSize + 1);
        if (input === inputNone && !whole)
            input = inputOf(entry, entry.file.size);
        entry.bytes = entry.bytes.subarray(0, headSize);
        if (input !== inputPicture && input !== inputNone)
            return;
        entry.state = State.fault;
        entry.screen = 0;
        entry.fault = input === inputPicture
            ? 'Passed over: the file is a picture (a BMP or PNG), such as this page and tavo-screens save, not a screen.'
            : 'Not read: the file is none of the kinds this page reads: no tape (.tap, .tzx, .pzx), snapshot (.sna, .z80, ' +
              '.szx) or .zip archive, nor a screen dump (.scr, or 6,912 or 6,144 bytes, or those behind a +3DOS header).';
    }
    async function readHead(file) {
        const reader = file.stream().getReader();
        const head = new Uint8Array(headSize + 1);
        let length = 0;
        while (length < head.length) {
            const {done, value} = await reader.read();
            if (done)
                return head.subarray(0, length);
            const taken = Math.min(value.length, head.length - length);
            head.set(value.subarray(0, taken), length);
            length += taken;
        }
        reader.cancel().catch(() => {});   // the rest is not needed
        return head;
    }

    // Tapes and snapshots, each read by a reader beside the page, a few at a
    // time: at most `readersAtOnce`, and together at most `bytesAtOnce` of
    // files (a reader's memory grows to some four times its file's size),
    // but always one, however large. A reader whose memory grew past
    // `readerKept` is ended once it is done, and its memory goes with it;
    // the others read the next files.
    const readers = [];
    const readersAtOnce = 4;
    const bytesAtOnce = 64 * 1024 * 1024;
    const readerKept = 32 * 1024 * 1024;
    const readerCode = URL.createObjectURL(new Blob([document.getElementById('zip-library').textContent, '\n',
        document.getElementById('reader').textContent], {type: 'text/javascript'}));
    const waitingToRead = [];
    const reads = {reading: 0, bytes: 0};
    function readContainers(containers) {
        waitingToRead.push(...containers);
        readMore();
    }
    // The size is asked of tapes and snapshots only: few files.
    function readMore() {
        for (const {file: entry, size} of startReads(waitingToRead, reads, (waitingEntry) => waitingEntry.file.size,
            {atOnce: readersAtOnce, bytesAtOnce})) {
            ++reads.reading;
            reads.bytes += size;
            readContainer(entry).then((job) => {
                --reads.reading;
                reads.bytes -= size;
                if (arrived(entry)) {
                    if (job === null) {
                        work.toConvert.push(entry);
                    } else {
                        entry.state = State.opening;
                        work.toOpen.push(job);
                    }
                    workSoon();
                }
                readMore();
            });
        }
    }
    async function readContainer(entry) {
        const reader = readers.pop() ?? new Worker(readerCode);
        const answer = await new Promise((resolve) => {
            reader.onmessage = ({data}) => resolve(data);
            reader.onerror = (error) => resolve({fault: `The page could not read this file (${error.message || 'its reader stopped'}).`});
            reader.postMessage({module: coreModule, file: entry.file, kind: entry.archive ? -1 : entry.kind, screenSize});
        });
        if ('things' in answer && answer.grown <= readerKept)
            readers.push(reader);
        else
            reader.terminate();
        if (answer.unreadable) {
            entry.input = Input.unreadable;   // converted as the program says it, as a screen dump is
            return null;
        }
        if (answer.tooLarge) {
            entry.state = State.fault;
            entry.fault = `The file is ${answer.tooLarge.toLocaleString('en')} bytes, more than any tape or snapshot this page reads ` +
                `(${answer.limit / 1048576} MiB): it is not read.`;
            return null;
        }
        if ('fault' in answer) {
            entry.state = State.fault;
            entry.fault = answer.fault;
            return null;
        }
        const screens = newScreens(answer.screens, answer.things.filter((thing) => thing.screen && thing.head === undefined).length, screenSize);
        return {placeholder: entry, things: answer.things, screens, heads: answer.heads, made: [], placed: 0, anchor: null};
    }

    // A drop: its files, and every file inside a dropped folder and its
    // subfolders, in the order dropped, each folder's in path order, shown
    // as they are found. What the drop holds must be taken before the event
    // ends: the file, the entry (which says whether it is a folder) and the
    // handle (through which Chromium reads a folder also from file://,
    // where its entries fail).
    function addDropped(transfer) {
        const items = [...(transfer.items ?? [])].filter((item) => item.kind === 'file');
        const taken = items.length > 0
            ? items.map((item) => ({entry: item.webkitGetAsEntry?.() ?? null, handle: item.getAsFileSystemHandle?.() ?? null,
                file: item.getAsFile()}))
            : [...transfer.files].map((file) => ({entry: null, handle: null, file}));
        for (const {handle} of taken)
            handle?.catch(() => {});   // one not used, or failing, is no error of the page's
        return addTaken(taken);
    }
    // Dropped folders still being walked: the list is busy meanwhile.
    let walking = 0;
    async function addTaken(taken) {
        const drop = list;
        let soFar = 0;
        let loose = [];
        let byEntries = false;
        const found = (files, unread) => {
            if (list !== drop)
                return;   // cleared meanwhile
            add(files, unread.map((item) => ({...item, byEntries})), {soFar, first: soFar === 0});
            soFar += files.length + unread.length;
        };
        for (const {entry, handle, file} of taken) {
            if (!entry?.isDirectory) {
                if (file)
                    loose.push({file, path: ''});
                continue;
            }
            found(loose, []);
            loose = [];
            ++walking;
            update();
            try {
                const folderHandle = await handle?.catch(() => null);
                byEntries = folderHandle?.kind !== 'directory';
                await readFolder(byEntries ? entryFolder(entry) : handleFolder(folderHandle), found);
            } finally {
                --walking;
            }
        }
        found(loose, []);
        update();
    }

    function reconvertAll() {
        convertAgain(work);
        update();
        workSoon();
    }

    // ---- The status line and the buttons ----------------------------------

    let zipping = false;
    function update() {
        updated = performance.now();
        let left = 0;
        let converted = 0;
        const {entries} = work;
        for (const entry of entries) {
            if (waiting(entry.state))
                ++left;
            else if (entry.state === State.converted)
                ++converted;
        }
        // Busy while anything is left to read or convert: the tests wait on it.
        const busy = left > 0 || hasWork(work) || walking > 0;
        if (busy)
            results.setAttribute('aria-busy', 'true');
        else
            results.removeAttribute('aria-busy');
        zipButton.disabled = zipping || busy || converted === 0;
        clearButton.disabled = entries.length === 0;
        status.textContent = statusText({files: new Set(entries.map((entry) => entry.file)).size, entries: entries.length,
            converted, waiting: left, again: Math.max(0, entries.length - work.again)});
    }

    function save(blob, name) {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = name;
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }

    async function downloadPng(entry) {
        const bytes = entry?.state === State.converted ? await bytesOf(entry) : null;
        const png = bytes !== null ? pngOf(entry, bytes, switches(), pngWidth()) : null;
        if (png !== null)
            save(new Blob([png], {type: 'image/png'}), entry.pngName);
    }

    // A file of the .zip deflated in one piece, the library's own way to
    // bring a compression of one's own (a pass-through file whose process()
    // compresses what it is given): for a whole BMP, half the time of its
    // streaming deflate.
    class WholeFile extends fflate.ZipPassThrough {
        constructor(name) {
            super(name);
            this.compression = 8;   // deflate
        }
        process(chunk, final) {
            this.ondata(null, fflate.deflateSync(chunk, {level: 6}), final);
        }
    }

    // Every BMP, or PNG, or both, as chosen, in one .zip, made in slices,
    // under the names of model.mjs's one rule: what each entry's own link
    // and button save. When anything fails on the way, nothing is saved,
    // the page says so, and the button is back.
    async function downloadZip() {
        if (zipping)
            return;
        zipping = true;
        zipButton.setAttribute('aria-busy', 'true');
        zipProblem.hidden = true;
        update();
        try {
            const holds = zipHolds.value;
            save(await makeZip(holds), `tavo-${holds}.zip`);
        } catch (error) {
            zipProblem.textContent = `The .zip could not be made (${error?.message || error}), so nothing was saved. ` +
                'Each picture\'s own link still works; or try again with fewer files.';
            zipProblem.hidden = false;
        } finally {
            zipping = false;
            zipButton.textContent = zipLabel;
            zipButton.removeAttribute('aria-busy');
            update();
        }
    }
    async function makeZip(holds) {
        const flags = switches();
        const width = pngWidth();
        const chosen = work.entries.filter((entry) => entry.state === State.converted);
        const parts = [];
        let pending = [];
        let pendingSize = 0;
        let failure = null;
        const zip = new fflate.Zip((error, data) => {
            if (error) {
                failure ??= error;
                return;
            }
            pending.push(data);
            pendingSize += data.length;
            if (pendingSize > 8 * 1024 * 1024) {   // into the browser's blob store, out of the page's memory
                parts.push(new Blob(pending));
                pending = [];
                pendingSize = 0;
            }
        });
        let until = performance.now() + slice;
        for (const [i, entry] of chosen.entries()) {
            const bytes = await bytesOf(entry);
            const bmp = bytes !== null && holds !== 'png' ? runCore(entry, bytes, flags).bmp : null;
            const png = bytes !== null && holds !== 'bmp' ? pngOf(entry, bytes, flags, width) : null;
            if ((holds !== 'png' && bmp === null) || (holds !== 'bmp' && png === null))
                throw new Error(`${shownName(entry.heading)} no longer converts`);
            if (bmp !== null) {
                const file = new WholeFile(entry.bmpName);
                zip.add(file);
                file.push(bmp, true);
            }
            if (png !== null) {   // deflated already: stored as it is
                const file = new fflate.ZipPassThrough(entry.pngName);
                zip.add(file);
                file.push(png, true);
            }
            if (failure !== null)
                throw failure;
            if (performance.now() > until) {
                if (performance.now() - updated > shownEvery) {
                    zipButton.textContent = `Making the .zip: ${i + 1} of ${chosen.length}`;
                    updated = performance.now();
                }
                await browserTurn();
                until = performance.now() + slice;
            }
        }
        zip.end();
        if (failure !== null)
            throw failure;
        parts.push(new Blob(pending));
        return new Blob(parts, {type: 'application/zip'});
    }

    function clear() {
        work.entries.forEach(forget);
        windows.forget();
        near = new Set();
        work = newWork();
        ++list;
        waitingToRead.length = 0;
        bmpNames = zipNames('.bmp');
        pngNames = zipNames('.png');
        results.replaceChildren();
        picked.textContent = '';
        zipProblem.hidden = true;
        update();
        filesInput.focus();   // the button itself is now disabled
    }

    function setZoom() {
        const chosen = zoomRadios.find((radio) => radio.checked);
        results.style.setProperty('--zoom', chosen ? chosen.value : '1');
        lookSoon();
    }

    // The downloads of every entry: a BMP link gets its address as soon as
    // it is about to be used, before the browser follows it; an address
    // being used is kept while the entry is out of view.
    const entryAt = (target) => entryOf.get(target.closest('[data-name]'));
    for (const event of ['pointerdown', 'focusin', 'contextmenu', 'click'])
        results.addEventListener(event, (happened) => {
            if (happened.target.closest('a[download]')) {
                const entry = entryAt(happened.target);
                if (entry) {
                    entry.saving = true;
                    address(entry);
                }
            }
        });
    results.addEventListener('click', (happened) => {
        if (happened.target.closest('button.png'))
            downloadPng(entryAt(happened.target));
    });

    dropped = addDropped;
    filesInput.addEventListener('change', () => {
        add([...filesInput.files].map((file) => ({file, path: ''})));
        filesInput.value = '';
    });
    // A picked folder: every file in it and its subfolders, each under the
    // folders it lies in, in path order.
    folderInput.addEventListener('change', () => {
        const files = [...folderInput.files].map((file) => ({file, path: file.webkitRelativePath.slice(0, -file.name.length)}));
        add(files.sort((a, b) => pathOrder(a.path + a.file.name, b.path + b.file.name)));
        folderInput.value = '';
    });
    // Bright on and Bright off exclude each other: ticking one clears the
    // other (before the change that converts everything again).
    brightOn.addEventListener('input', () => { if (brightOn.checked) brightOff.checked = false; });
    brightOff.addEventListener('input', () => { if (brightOff.checked) brightOn.checked = false; });
    for (const box of switchBoxes)
        box.addEventListener('change', reconvertAll);
    for (const radio of zoomRadios)
        radio.addEventListener('change', setZoom);
    zipButton.addEventListener('click', downloadZip);
    clearButton.addEventListener('click', clear);
    document.getElementById('settings').addEventListener('submit', (event) => event.preventDefault());

    // A narrow screen starts at 1x.
    if (window.matchMedia('(max-width: 600px)').matches)
        document.getElementById('zoom-1').checked = true;
    setZoom();
    update();
    document.body.dataset.ready = 'true';
}
