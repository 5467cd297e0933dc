// The page: screen files in, through the WebAssembly core (exports.cpp),
// BMP files out, each shown, each with the lines the program prints for it.
'use strict';

(() => {
    const status = document.getElementById('status');
    const filesInput = document.getElementById('files');

    // The core, from the module inlined in the page. It imports nothing.
    let core;
    try {
        core = new WebAssembly.Instance(new WebAssembly.Module(base64Bytes(document.getElementById('core').textContent)), {}).exports;
        core._initialize?.();
    } catch (error) {
        status.textContent = `This browser cannot run the conversion (WebAssembly): ${error.message}`;
        filesInput.disabled = true;
        return;
    }
    const headSize = core.file_head_size() >>> 0;
    const bmpSize = core.bmp_size() >>> 0;
    const memory = () => new Uint8Array(core.memory.buffer);   // anew after every call: memory may grow
    const encoder = new TextEncoder();
    const decoder = new TextDecoder();

    const switchBoxes = ['inverse', 'black-white', 'bright-on', 'bright-off'].map((id) => document.getElementById(id));
    const zoomRadios = [...document.querySelectorAll('input[name="zoom"]')];
    const zipButton = document.getElementById('zip');
    const clearButton = document.getElementById('clear');
    const results = document.getElementById('results');

    // One entry a file, in the order they came: its name, its size and its
    // first bytes (all the core ever looks at), and what it converted to.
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
    function convert(entry, [inverse, blackWhite, brightOn, brightOff]) {
        if (entry.head === null) {
            core.unreadable();
        } else {
            const name = encoder.encode(entry.outputName);
            const at = core.output_name(name.length) >>> 0;
            if (at === 0)
                return {lines: 'Out of memory\n', bmp: null};
            memory().set(name, at);
            memory().set(entry.head, core.file_head() >>> 0);
            if (core.convert(entry.head.length, inverse, blackWhite, brightOn, brightOff)) {
                const bmpAt = core.bmp() >>> 0;
                return {lines: linesSoFar(), bmp: memory().slice(bmpAt, bmpAt + bmpSize)};
            }
        }
        return {lines: linesSoFar(), bmp: null};
    }
    function linesSoFar() {
        const at = core.lines() >>> 0;
        return decoder.decode(memory().subarray(at, at + (core.lines_length() >>> 0)));
    }

    // The element of a file: its name, the picture, the lines, the downloads.
    function makeElement(entry) {
        const item = document.createElement('li');
        item.className = 'screen';
        item.dataset.name = entry.name;
        item.dataset.state = 'reading';
        const heading = document.createElement('h3');
        heading.textContent = entry.name;
        const picture = document.createElement('div');
        picture.className = 'picture';
        const lines = document.createElement('pre');
        const downloads = document.createElement('p');
        downloads.className = 'downloads';
        item.append(heading, picture, lines, downloads);
        entry.element = item;
        return item;
    }

    function show(entry) {
        const {lines, bmp} = convert(entry, switches());
        const [, picture, pre, downloads] = entry.element.children;
        forget(entry);
        entry.bmp = bmp;
        pre.textContent = lines;
        if (bmp === null) {
            entry.element.dataset.state = 'failed';
            picture.replaceChildren(Object.assign(document.createElement('p'), {className: 'none', textContent: 'No picture'}));
            downloads.replaceChildren();
            return;
        }
        const image = document.createElement('img');
        image.width = 256;
        image.height = 192;
        image.alt = `${entry.name} as converted`;
        picture.replaceChildren(image);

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
        downloads.replaceChildren(bmpLink, ' ', pngButton);
        entry.element.dataset.state = 'converted';
        if (entry.visible)
            address(entry);
    }

    // A BMP gets an address (a blob: URL, for its picture and its link) only
    // when it comes near the screen or its link is used: making one costs
    // the browser more than the whole conversion.
    function address(entry) {
        if (entry.bmp === null || entry.url !== null)
            return;
        entry.url = URL.createObjectURL(new Blob([entry.bmp], {type: 'image/bmp'}));
        const [, picture, , downloads] = entry.element.children;
        picture.querySelector('img').src = entry.url;
        downloads.querySelector('a').href = entry.url;
    }
    const nearScreen = new IntersectionObserver((changes) => {
        for (const change of changes) {
            const entry = entryOf.get(change.target);
            if (!entry)
                continue;
            entry.visible = change.isIntersecting;
            if (entry.visible)
                address(entry);
        }
    }, {rootMargin: '100% 0px'});
    const entryOf = new WeakMap();

    function forget(entry) {
        if (entry.url)
            URL.revokeObjectURL(entry.url);
        entry.url = null;
        entry.bmp = null;
    }

    // New files: each shown as soon as it has been read; one that cannot be
    // read, or is no screen, stops none of the others.
    async function add(files) {
        const added = [...files].map((file) => ({
            name: file.name, outputName: `${file.name}.bmp`, pngName: `${file.name}.png`,
            size: file.size, head: null, bmp: null, url: null, element: null, visible: false, file,
        }));
        if (added.length === 0)
            return;
        entries = entries.concat(added);
        results.append(...added.map(makeElement));
        for (const entry of added) {
            entryOf.set(entry.element, entry);
            nearScreen.observe(entry.element);
        }
        results.setAttribute('aria-busy', 'true');
        update();
        const groups = [];
        for (let at = 0; at < added.length; at += groupSize)
            groups.push(added.slice(at, at + groupSize));
        await Promise.all(groups.map(async (group) => {
            await readGroup(group);
            for (const entry of group) {
                entry.file = null;
                if (entry.element.isConnected)
                    show(entry);
            }
        }));
        update();
    }

    // The start of each file, in groups: a read costs the browser about as
    // much for a group as for one file. A group that cannot be read whole (a
    // folder in it, a file gone or changed since it was chosen) is read again
    // file by file. An empty file is read on its own: a file gone before the
    // browser looked at it seems empty too, and only its own read fails.
    const groupSize = 64;
    async function readGroup(group) {
        const start = ({file, size}) => (size <= headSize ? file : file.slice(0, headSize));
        const together = group.filter(({size}) => size > 0);
        if (!await readTogether(together, together.map(start)))
            await readEach(together, start);
        await readEach(group.filter(({size}) => size === 0), start);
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

    function reconvertAll() {
        for (const entry of entries)
            if (entry.element.dataset.state !== 'reading')
                show(entry);
        update();
    }

    // The buttons and the status line, after any change.
    function update() {
        const reading = entries.filter((entry) => entry.element.dataset.state === 'reading').length;
        const converted = entries.filter((entry) => entry.bmp !== null).length;
        const failed = entries.length - reading - converted;
        if (reading === 0)
            results.removeAttribute('aria-busy');
        zipButton.disabled = converted === 0;
        clearButton.disabled = entries.length === 0;
        const parts = [`${converted} converted`];
        if (failed > 0)
            parts.push(`${failed} not converted`);
        if (reading > 0)
            parts.push(`${reading} being read`);
        status.textContent = entries.length === 0 ? 'No screens yet.'
            : `${entries.length} ${entries.length === 1 ? 'file' : 'files'}: ${parts.join(', ')}.`;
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
        if (entry.bmp === null)
            return;
        const picture = await createImageBitmap(new Blob([entry.bmp], {type: 'image/bmp'}),
            {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
        const canvas = document.createElement('canvas');
        canvas.width = picture.width;
        canvas.height = picture.height;
        canvas.getContext('2d').drawImage(picture, 0, 0);
        picture.close();
        canvas.toBlob((png) => save(png, entry.pngName), 'image/png');
    }

    // Every BMP in one .zip; a name given twice gets a number.
    function downloadZip() {
        const files = {};
        for (const entry of entries) {
            if (entry.bmp === null)
                continue;
            let name = entry.outputName;
            for (let copy = 2; name in files; ++copy)
                name = `${entry.name} (${copy}).bmp`;
            files[name] = entry.bmp;
        }
        save(new Blob([fflate.zipSync(files, {level: 6})], {type: 'application/zip'}), 'tavo-bmp.zip');
    }

    function clear() {
        entries.forEach(forget);
        nearScreen.disconnect();
        entries = [];
        results.replaceChildren();
        update();
    }

    function setZoom() {
        const chosen = zoomRadios.find((radio) => radio.checked);
        results.style.setProperty('--zoom', chosen ? chosen.value : '1');
    }

    // The downloads of every entry: a BMP link gets its address as soon as
    // it is about to be used, before the browser follows it.
    const entryAt = (target) => entryOf.get(target.closest('[data-name]'));
    for (const event of ['pointerdown', 'focusin', 'contextmenu', 'click'])
        results.addEventListener(event, (happened) => {
            if (happened.target.closest('a[download]'))
                address(entryAt(happened.target));
        });
    results.addEventListener('click', (happened) => {
        if (happened.target.closest('button.png'))
            downloadPng(entryAt(happened.target));
    });

    filesInput.addEventListener('change', () => {
        add(filesInput.files);
        filesInput.value = '';
    });
    for (const box of switchBoxes)
        box.addEventListener('change', reconvertAll);
    for (const radio of zoomRadios)
        radio.addEventListener('change', setZoom);
    zipButton.addEventListener('click', downloadZip);
    clearButton.addEventListener('click', clear);
    document.getElementById('settings').addEventListener('submit', (event) => event.preventDefault());

    // Files dropped anywhere on the page.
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
            add(event.dataTransfer.files);
    });

    // A narrow screen starts at 1x.
    if (window.matchMedia('(max-width: 600px)').matches)
        document.getElementById('zoom-1').checked = true;
    setZoom();
    document.body.dataset.ready = 'true';
})();
