// The page: screen files, tapes and snapshots in, through the WebAssembly
// core (exports.cpp), BMP files out, each with the lines the program prints
// for it. The work is done in slices that hand the browser back its thread
// often, so that thousands of files never freeze the page; a BMP is made
// again from its screen when it is needed, never kept for every entry.
'use strict';

(() => {
    const status = document.getElementById('status');
    const filesInput = document.getElementById('files');
    const picked = document.getElementById('picked');

    // Files dropped anywhere on the page are the page's, also when it
    // cannot convert them: the browser must not open them instead.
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
            dropped(event.dataTransfer.files);
    });

    // The core, from the module inlined in the page. It imports nothing.
    let core;
    try {
        core = new WebAssembly.Instance(new WebAssembly.Module(base64Bytes(document.getElementById('core').textContent)), {}).exports;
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
        return;
    }
    const headSize = core.file_head_size() >>> 0;
    const bmpSize = core.bmp_size() >>> 0;
    const pageSize = core.page_size() >>> 0;
    const memory = () => new Uint8Array(core.memory.buffer);   // anew after every call: memory may grow
    const encoder = new TextEncoder();
    const decoder = new TextDecoder();
    const textAt = (at, length) => decoder.decode(memory().subarray(at >>> 0, (at >>> 0) + (length >>> 0)));

    const switchBoxes = ['inverse', 'black-white', 'bright-on', 'bright-off'].map((id) => document.getElementById(id));
    const [, , brightOn, brightOff] = switchBoxes;
    const zoomRadios = [...document.querySelectorAll('input[name="zoom"]')];
    const zipButton = document.getElementById('zip');
    const zipLabel = zipButton.textContent;
    const clearButton = document.getElementById('clear');
    const results = document.getElementById('results');

    // The kinds of file read for the screens inside, by the name's ending,
    // in the core's numbering (container/container.h).
    const containerKinds = textAt(core.kinds(), core.kinds_length()).split(' ');
    const kindOf = (name) => {
        const dot = name.lastIndexOf('.');
        const kind = dot < 0 ? -1 : containerKinds.indexOf(name.slice(dot).toLowerCase());
        return kind < 0 ? null : kind;
    };
    // Larger than any tape or snapshot: such a file is not read whole.
    const containerLimit = 64 * 1024 * 1024;

    // One entry a screen, in the order the files came and, inside a file,
    // in file order. An entry holds the bytes of its screen (for a plain
    // file, its first bytes: all the core ever looks at), what it converted
    // to under the switches (its lines, and whether it made a BMP), and its
    // BMP only while it is near the screen or being saved.
    let entries = [];

    function base64Bytes(text) {
        const binary = atob(text.trim());
        const bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; ++i)
            bytes[i] = binary.charCodeAt(i);
        return bytes;
    }

    // The switches as the program takes them: inverse, black-white, bright
    // on, bright off.
    const switches = () => switchBoxes.map((box) => box.checked);

    // One conversion, as one run of the program: the lines it prints from
    // "Create file:" on, and the BMP, or null when it writes none.
    function runCore(entry, [inverse, blackWhite, on, off]) {
        if (entry.head === null) {
            core.unreadable();
        } else {
            const name = encoder.encode(entry.outputName);
            const at = core.output_name(name.length) >>> 0;
            if (at === 0)
                return {lines: 'Out of memory\n', bmp: null};
            memory().set(name, at);
            memory().set(entry.head, core.file_head() >>> 0);
            if (entry.memory ? core.convert_memory(inverse, blackWhite, on, off)
                : core.convert(entry.head.length, inverse, blackWhite, on, off)) {
                const bmpAt = core.bmp() >>> 0;
                return {lines: linesSoFar(), bmp: memory().slice(bmpAt, bmpAt + bmpSize)};
            }
        }
        return {lines: linesSoFar(), bmp: null};
    }
    const linesSoFar = () => textAt(core.lines(), core.lines_length());

    // Why a conversion made no file, in plain words.
    function whyNot(entry, flags) {
        if (entry.head === null)
            return 'No file was made: the browser could not read this file. It is a folder, or it was moved, ' +
                'removed or changed after it was picked: pick it again to convert it as it is now.';
        if (flags[2] && flags[3] && runCore(entry, [false, false, false, false]).bmp !== null)
            return 'No file was made: Bright on and Bright off cannot both be set, as the program says.';
        return 'No file was made: the file is too short for the program to take it for a screen dump.';
    }

    // ---- Entries on the page --------------------------------------------

    function newEntry(file, fields) {
        return {
            name: file.name, file, kind: kindOf(file.name), screen: 1, outputName: `${file.name}.bmp`,
            pngName: `${file.name}.png`, fileRecord: file, head: null, bytes: null, origin: '', fault: null,
            state: 'reading', lines: '', element: null, visible: false, url: null, bmp: null, ...fields,
        };
    }

    function makeElement(entry) {
        const item = document.createElement('li');
        item.className = 'screen';
        item.dataset.name = entry.name;
        item.dataset.state = entry.state;
        item.append(Object.assign(document.createElement('h3'), {textContent: entry.name}));
        entry.element = item;
        entryOf.set(item, entry);
        return item;
    }

    // The list is in parts of some 100 entries, each a list of its own: a
    // change in one entry then lays out its own part again, not the whole
    // list, and a part far from the screen is not laid out at all.
    const partSize = 100;
    function place(placed) {
        for (const entry of placed) {
            let part = results.lastElementChild;
            if (part === null || part.childElementCount >= partSize) {
                part = document.createElement('ol');
                part.className = 'part';
                results.append(part);
            }
            part.append(makeElement(entry));
        }
    }

    const paragraph = (className, text) => Object.assign(document.createElement('p'), {className, textContent: text});

    // The entry as it now is: its heading and origin, then the picture, the
    // program's lines and the downloads, or why there are none.
    function render(entry, converted, why) {
        const item = entry.element;
        const parts = [Object.assign(document.createElement('h3'), {textContent: entry.heading ?? entry.name})];
        if (entry.screen !== null)
            item.dataset.screen = String(entry.screen);
        else
            delete item.dataset.screen;
        if (entry.origin)
            parts.push(paragraph('origin', entry.origin));
        if (entry.fault !== null) {
            parts.push(paragraph('why', entry.fault));
            item.dataset.state = 'none';
            item.replaceChildren(...parts);
            return;
        }
        const picture = document.createElement('div');
        picture.className = 'picture';
        const lines = document.createElement('pre');
        lines.textContent = entry.lines;
        const downloads = document.createElement('p');
        downloads.className = 'downloads';
        if (converted) {
            const image = document.createElement('img');
            image.width = 256;
            image.height = 192;
            image.alt = `${entry.heading ?? entry.name} as converted`;
            picture.append(image);
            const bmpLink = document.createElement('a');
            bmpLink.href = '#';   // the BMP's own address once it is needed
            bmpLink.download = entry.outputName;
            bmpLink.textContent = entry.outputName;
            bmpLink.setAttribute('aria-label', `Download ${entry.outputName}`);
            const pngButton = document.createElement('button');
            pngButton.type = 'button';
            pngButton.className = 'png';
            pngButton.textContent = entry.pngName;
            pngButton.setAttribute('aria-label', `Download ${entry.pngName}`);
            downloads.append(bmpLink, ' ', pngButton);
            parts.push(picture, lines, downloads);
        } else {
            picture.append(paragraph('none', 'No picture'));
            parts.push(picture, lines, paragraph('why', why));
        }
        item.dataset.state = converted ? 'converted' : 'failed';
        item.replaceChildren(...parts);
    }

    // Converts an entry with the switches as they are now, and shows it.
    function convertEntry(entry) {
        forget(entry);
        if (entry.fault !== null) {
            entry.state = 'none';
            render(entry, false, '');
            return;
        }
        const flags = switches();
        const {lines, bmp} = runCore(entry, flags);
        entry.lines = lines;
        entry.state = bmp !== null ? 'converted' : 'failed';
        render(entry, bmp !== null, bmp === null ? whyNot(entry, flags) : '');
        if (bmp !== null && entry.visible)
            address(entry, bmp);
    }

    // A BMP gets an address (a blob: URL, for its picture and its link) only
    // when it comes near the screen or its link is used, and loses it when
    // it leaves: the screen's bytes and the switches make it again.
    function address(entry, bmp = null) {
        if (entry.state !== 'converted' || entry.url !== null)
            return;
        entry.bmp = bmp ?? runCore(entry, switches()).bmp;
        if (entry.bmp === null)
            return;
        entry.url = URL.createObjectURL(new Blob([entry.bmp], {type: 'image/bmp'}));
        entry.element.querySelector('img').src = entry.url;
        entry.element.querySelector('a[download]').href = entry.url;
    }
    function forget(entry) {
        if (entry.url) {
            URL.revokeObjectURL(entry.url);
            entry.element.querySelector('img')?.removeAttribute('src');
            const link = entry.element.querySelector('a[download]');
            if (link)
                link.href = '#';
        }
        entry.url = null;
        entry.bmp = null;
    }
    const entryOf = new WeakMap();

    // The entries within a screen's height of the screen, found after each
    // scroll, resize and change of the list: the parts of the list lie in
    // reading order, so the first part near the screen is found by halving,
    // and the others follow it. (An observer of every entry costs the browser about 5 µs
    // an entry at every drawing, 50 ms for 10,000.)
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

    // ---- The work, in slices ---------------------------------------------

    // What is left to do: elements to put on the page, files read and
    // waiting to be opened up or converted, and entries to convert again
    // after a switch changed (every entry from `again` on).
    let toPlace = [];
    let toConvert = [];
    let again = Infinity;
    let working = false;
    const slice = 30;   // milliseconds of work before the browser has its turn
    // The browser's turn: a message to the page itself comes back after
    // whatever else is waiting (input, drawing), and without the few
    // milliseconds a timer of 0 costs once timers nest.
    const turns = new MessageChannel();
    const waiting = [];
    turns.port1.onmessage = () => waiting.shift()?.();
    const browserTurn = () => new Promise((resolve) => {
        waiting.push(resolve);
        turns.port2.postMessage(null);
    });

    function work() {
        if (!working) {
            working = true;
            browserTurn().then(step);
        }
    }
    function step() {
        const until = performance.now() + slice;
        while (performance.now() < until) {
            if (toPlace.length > 0) {
                place(toPlace.splice(0, 200));
            } else if (toConvert.length > 0) {
                const entry = toConvert.shift();
                if (entry.element?.isConnected)
                    (entry.kind !== null && entry.bytes !== undefined ? openUp : convertEntry)(entry);
            } else if (again < entries.length) {
                const entry = entries[again++];
                if (entry.state !== 'reading')
                    convertEntry(entry);
            } else {
                break;
            }
        }
        lookSoon();
        const more = toPlace.length > 0 || toConvert.length > 0 || again < entries.length;
        if (!more || performance.now() - updated > shownEvery)
            update();
        if (more)
            browserTurn().then(step);
        else
            working = false;
    }
    // A change on the page makes the browser draw it again, which costs
    // more the longer the list is (some 25 ms for 10,000 entries): the
    // counts are shown four times a second while the work goes on.
    const shownEvery = 250;
    let updated = 0;

    // A tape or snapshot, read: its entry gives way to one entry for each
    // screen in it, and one for each fault found.
    function openUp(placeholder) {
        const bytes = placeholder.bytes;
        placeholder.bytes = undefined;
        placeholder.kind = null;
        if (bytes === null) {   // not read: said as the program says it
            convertEntry(placeholder);
            return;
        }
        const at = core.container_file(bytes.length) >>> 0;
        if (at !== 0)
            memory().set(bytes, at);
        const count = at === 0 ? 0 : core.container_read(placeholder.fileKind) >>> 0;
        const found = [];
        for (let i = 0; i < count; ++i) {
            if (core.found_what(i) === 1) {   // a packed page: inflated here, checked by the core
                const offset = core.found_packed_offset(i) >>> 0;
                const page = inflate(bytes.subarray(offset, offset + (core.found_packed_size(i) >>> 0)));
                const bufferAt = page === null ? 0 : core.unpack_buffer(page.length) >>> 0;
                if (bufferAt !== 0)
                    memory().set(page, bufferAt);
                core.found_unpack(i, bufferAt === 0 ? 0 : page.length, bufferAt !== 0);
            }
            if (core.found_what(i) !== 0) {
                found.push({fault: textAt(core.found_fault(i), core.found_fault_length(i)), block: core.found_block(i) >>> 0});
                continue;
            }
            const memoryAt = core.found_memory(i) >>> 0;
            found.push({block: core.found_block(i) >>> 0, origin: textAt(core.found_origin(i), core.found_origin_length(i)),
                head: memory().slice(memoryAt, memoryAt + 6912), fault: null});
        }
        core.container_file(0);
        if (at === 0)
            found.push({fault: 'The page has not the memory to read this file.', block: 0});
        const screens = found.filter((thing) => thing.fault === null && thing.head).length;
        let number = 0;
        const made = found.map((thing) => {
            if (!thing.head)
                return newEntry(placeholder.fileRecord, {screen: null, fault: thing.fault, state: 'none',
                    heading: `${placeholder.name}${thing.block ? `, block ${thing.block}` : ''}`});
            ++number;
            const stem = screens > 1 ? `${placeholder.name}.${number}` : placeholder.name;
            return newEntry(placeholder.fileRecord, {
                screen: number, head: thing.head, memory: true, outputName: `${stem}.bmp`, pngName: `${stem}.png`,
                heading: screens > 1 ? `${placeholder.name}, screen ${number} of ${screens}` : placeholder.name,
                origin: thing.origin,
            });
        });
        const index = entries.indexOf(placeholder);
        entries.splice(index, 1, ...made);
        if (index < again)
            again += made.length - 1;
        placeholder.element.replaceWith(...made.map(makeElement));
        for (const entry of made)
            convertEntry(entry);
    }

    // A zlib-packed RAM page, inflated to at most one byte more than a page
    // (so that a longer one shows); null when it does not inflate.
    function inflate(packed) {
        try {
            return fflate.unzlibSync(packed, {out: new Uint8Array(pageSize + 1)});
        } catch {
            return null;
        }
    }

    // ---- Reading ---------------------------------------------------------

    // New files: each entry shown as soon as its file has been read; one
    // that cannot be read, or holds no screen, stops none of the others.
    async function add(files) {
        const added = [...files].map((file) => {
            const entry = newEntry(file, {});
            entry.fileKind = entry.kind;
            if (entry.kind !== null)
                entry.screen = null;
            return entry;
        });
        if (added.length === 0)
            return;
        entries = entries.concat(added);
        toPlace.push(...added);
        picked.textContent = `${added.length} ${added.length === 1 ? 'file' : 'files'} picked: see the pictures below.`;
        update();
        work();
        // What happened is in view, on a phone too.
        if (status.getBoundingClientRect().top > window.innerHeight * 0.6 || status.getBoundingClientRect().bottom < 0)
            status.scrollIntoView({block: 'start'});

        const plain = added.filter((entry) => entry.kind === null);
        const containers = added.filter((entry) => entry.kind !== null);
        await Promise.all([readPlain(plain), readContainers(containers)]);
    }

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
                for (const entry of group)
                    entry.file = null;
                toConvert.push(...group);
                work();
            }
        };
        await Promise.all(Array.from({length: 8}, lane));
    }

    // The start of each plain file, in groups: a read costs the browser
    // about as much for a group as for one file. A group that cannot be
    // read whole (a folder in it, a file gone or changed since it was
    // chosen) is read again file by file. An empty file is read on its own:
    // a file gone before the browser looked at it seems empty too, and only
    // its own read fails.
    const groupSize = 64;
    async function readGroup(group) {
        const start = ({file}) => (file.size <= headSize ? file : file.slice(0, headSize));
        const together = group.filter(({file}) => file.size > 0);
        if (!await readTogether(together, together.map(start)))
            await readEach(together, start);
        await readEach(group.filter(({file}) => file.size === 0), start);
    }
    async function readTogether(group, starts) {
        try {
            const bytes = new Uint8Array(await new Blob(starts).arrayBuffer());
            let at = 0;
            for (const [i, entry] of group.entries()) {
                entry.head = bytes.slice(at, at + starts[i].size);
                at += starts[i].size;
            }
            return at === bytes.length;
        } catch {
            return false;
        }
    }
    async function readEach(group, start) {
        await Promise.all(group.map(async (entry) => {
            try {
                entry.head = new Uint8Array(await start(entry).arrayBuffer());
            } catch {
                entry.head = null;   // a folder, or a file gone or not readable
            }
        }));
    }

    // Tapes and snapshots, read whole, a few at a time.
    async function readContainers(containers) {
        const together = 8;
        for (let at = 0; at < containers.length; at += together) {
            await Promise.all(containers.slice(at, at + together).map(async (entry) => {
                if (entry.file.size > containerLimit) {
                    entry.bytes = undefined;
                    entry.kind = null;
                    entry.fault = `The file is ${entry.file.size.toLocaleString('en')} bytes, more than any tape or ` +
                        'snapshot this page reads (64 MiB): it is not read.';
                } else {
                    try {
                        entry.bytes = new Uint8Array(await entry.file.arrayBuffer());
                    } catch {
                        entry.bytes = null;   // not readable: converted as such
                        entry.screen = 1;
                    }
                }
                entry.file = null;
                toConvert.push(entry);
            }));
            work();
        }
    }

    function reconvertAll() {
        again = 0;
        update();
        work();
    }

    // ---- The status line and the buttons --------------------------------

    let zipping = false;
    function update() {
        updated = performance.now();
        let reading = 0;
        let converted = 0;
        for (const entry of entries) {
            if (entry.state === 'reading')
                ++reading;
            else if (entry.state === 'converted')
                ++converted;
        }
        const failed = entries.length - reading - converted;
        // Busy while anything is left to read or convert: the tests wait on it.
        const busy = reading > 0 || again < entries.length || toPlace.length > 0 || toConvert.length > 0;
        if (busy)
            results.setAttribute('aria-busy', 'true');
        else
            results.removeAttribute('aria-busy');
        zipButton.disabled = zipping || busy || converted === 0;
        clearButton.disabled = entries.length === 0;
        const files = new Set(entries.map((entry) => entry.fileRecord)).size;
        const parts = [`${converted} converted`];
        if (failed > 0)
            parts.push(`${failed} not converted`);
        if (reading > 0)
            parts.push(`${reading} being read`);
        else if (again < entries.length)
            parts.push(`${entries.length - again} being converted again`);
        status.textContent = entries.length === 0 ? 'No screens yet.'
            : `${files} ${files === 1 ? 'file' : 'files'}: ${parts.join(', ')}.`;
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

    // The PNG the browser makes of the BMP, pixel for pixel.
    async function downloadPng(entry) {
        const bmp = entry?.state === 'converted' ? runCore(entry, switches()).bmp : null;
        if (bmp === null)
            return;
        const picture = await createImageBitmap(new Blob([bmp], {type: 'image/bmp'}),
            {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
        const canvas = document.createElement('canvas');
        canvas.width = picture.width;
        canvas.height = picture.height;
        canvas.getContext('2d').drawImage(picture, 0, 0);
        picture.close();
        canvas.toBlob((png) => save(png, entry.pngName), 'image/png');
    }

    // A name in the .zip as a browser cleans the name of a download: no
    // folders (slashes and backslashes), no characters a file system
    // refuses or control characters, no leading dots, at most 255 bytes of
    // UTF-8 with the ending kept.
    function zipName(name, ending) {
        let stem = name.replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, '_').replace(/^[.\s]+/, '_');
        while (encoder.encode(stem + ending).length > 255)
            stem = [...stem].slice(0, -1).join('');
        return stem + ending;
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

    // Every BMP in one .zip, made in slices; a name given twice gets a
    // number, counted for each name on its own.
    async function downloadZip() {
        if (zipping)
            return;
        zipping = true;
        zipButton.setAttribute('aria-busy', 'true');
        update();
        const flags = switches();
        const chosen = entries.filter((entry) => entry.state === 'converted');
        const parts = [];
        let pending = [];
        let pendingSize = 0;
        const zip = new fflate.Zip((error, data) => {
            if (error)
                return;
            pending.push(data);
            pendingSize += data.length;
            if (pendingSize > 8 * 1024 * 1024) {   // into the browser's blob store, out of the page's memory
                parts.push(new Blob(pending));
                pending = [];
                pendingSize = 0;
            }
        });
        const names = new Set();
        let until = performance.now() + slice;
        for (const [i, entry] of chosen.entries()) {
            const bmp = runCore(entry, flags).bmp;
            if (bmp === null)
                continue;
            const stem = entry.outputName.replace(/\.bmp$/, '');
            let name = zipName(stem, '.bmp');
            for (let copy = 2; names.has(name); ++copy)
                name = zipName(stem, ` (${copy}).bmp`);
            names.add(name);
            const file = new WholeFile(name);
            zip.add(file);
            file.push(bmp, true);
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
        parts.push(new Blob(pending));
        save(new Blob(parts, {type: 'application/zip'}), 'tavo-bmp.zip');
        zipping = false;
        zipButton.textContent = zipLabel;
        zipButton.removeAttribute('aria-busy');
        update();
    }

    function clear() {
        entries.forEach(forget);
        near = new Set();
        entries = [];
        toPlace = [];
        toConvert = [];
        again = Infinity;
        results.replaceChildren();
        picked.textContent = '';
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

    dropped = add;
    filesInput.addEventListener('change', () => {
        add(filesInput.files);
        filesInput.value = '';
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
})();
