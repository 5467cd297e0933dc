// The reader of tapes and snapshots, a worker of the page's own (page.js
// makes it from this text and the zip library's, both inlined in the page).
// It reads the file straight into an instance of the core of its own, lets
// the core find what is in it, inflates packed pages for the core to check,
// and hands back what it found: a list of things and one Blob of all the
// screens' memory, which the browser keeps out of the page's memory. All
// of it runs beside the page, never in its tasks, and the page ends a
// worker whose memory grew (a module's memory only grows).
//
//   in:   {module, file, kind, endings, screenSize}, kind -1 for a .zip
//         archive (endings: the kinds', for its members)
//   out:  {things, screens, heads, grown}, things each {screen: true,
//         origin} or {screen: true, origin, head} or {screen: false, block,
//         fault}, screens a Blob of the screens' bytes in order, screenSize
//         each, heads the first bytes of each screen dump in an archive
//         (head: its place among them), converted as a file is; or
//         {unreadable: true}: the file is gone or changed since it was
//         picked; or {tooLarge: size, limit}; or {fault}.
'use strict';

const decoder = new TextDecoder();
const piece = 4 * 1024 * 1024;
const outOfMemory = 'The page has not the memory to read this file.';

onmessage = ({data: {module, file, kind, endings, screenSize}}) => {
    let core;
    try {
        // (The core's PNG writer, whose deflater this is, makes nothing here.)
        core = new WebAssembly.Instance(module, {page: {deflate: () => -1}}).exports;
        core._initialize?.();
    } catch (error) {
        postMessage({fault: outOfMemory});
        return;
    }
    let answer;
    try {
        answer = read(core, file, kind, endings, screenSize);
    } catch (error) {
        // The core stops (a trap) when its memory runs out; any other
        // failure is the browser's read of a file gone or changed.
        answer = error instanceof WebAssembly.RuntimeError ? {fault: outOfMemory} : {unreadable: true};
    }
    postMessage(answer);
};

const memoryOf = (core) => new Uint8Array(core.memory.buffer);   // anew after every call: memory may grow
const textOf = (core, at, length) => decoder.decode(memoryOf(core).subarray(at >>> 0, (at >>> 0) + (length >>> 0)));

function read(core, file, kind, endings, screenSize) {
    const reader = new FileReaderSync();
    // A file gone before the browser looked at it seems empty: only a read
    // of it fails, and says so.
    const size = file.size;
    if (size === 0 && reader.readAsArrayBuffer(file).byteLength !== 0)
        return {unreadable: true};
    const limit = core.largest_container() >>> 0;
    if (size > limit)
        return {tooLarge: size, limit};
    const at = core.container_file(size) >>> 0;
    if (at === 0)
        return {fault: outOfMemory};
    for (let from = 0; from < size; from += piece) {
        const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(from, from + piece)));
        if (bytes.length !== Math.min(piece, size - from))
            return {unreadable: true};   // changed since it was picked
        memoryOf(core).set(bytes, at + from);
    }
    const found = {things: [], screens: [], heads: []};
    if (kind < 0) {
        if (!readArchive(core, file, reader, endings, screenSize, found))
            return {unreadable: true};
    } else if (!readContainer(core, at, kind, screenSize, '', found)) {
        return {fault: outOfMemory};
    }
    return {things: found.things, screens: new Blob(found.screens), heads: found.heads, grown: core.memory.buffer.byteLength};
}

// What the core finds in the tape or snapshot in its container_file() (at
// `at`), added to `found`, the screens' bytes copied out of the module's
// memory into a Blob; a member's words prefixed by its name. False when
// the core's memory ran out.
function readContainer(core, at, kind, screenSize, member, found) {
    const count = core.container_read(kind) >>> 0;
    if (count === 0)
        return false;
    const first = found.things.length;
    for (let i = 0; i < count; ++i) {
        const thing = lookAt(core, at, i);
        if (member !== '')
            thing[thing.screen ? 'origin' : 'fault'] = `${member}: ${thing.screen ? thing.origin : thing.fault}`;
        found.things.push(thing);
    }
    const memory = memoryOf(core);
    found.screens.push(new Blob(found.things.slice(first).flatMap((thing, i) =>
        (thing.screen ? [memory.subarray(core.found_memory(i) >>> 0, (core.found_memory(i) >>> 0) + screenSize)] : []))));
    return true;
}

// The core's numbers for what a file is (exports.cpp, input_of) and for a
// member's method (zip_member_method).
const Input = Object.freeze({tapeOrSnapshot: 0, archive: 1, screenDump: 2, picture: 3, none: 4});
const deflated = 1;

// A .zip archive, in the core's container_file(): each member read by what
// it is, as tavo-screens reads it (tavo-screens(1)): a tape or snapshot for
// its screens, a screen dump as a file; an archive in it, a picture and
// anything else passed over; a member the core refuses, or whose bytes are
// not its own, a fault. False when the file changed since it was picked.
function readArchive(core, file, reader, endings, screenSize, found) {
    const count = core.zip_read() >>> 0;
    const fault = textOf(core, core.zip_fault(), core.zip_fault_length());
    if (fault !== '') {
        found.things.push({screen: false, block: 0, fault});
        return true;
    }
    const plus3dos = core.plus3dos_header_size() >>> 0;
    const dumpSizes = [plus3dos + screenSize, plus3dos + (core.bitmap_size() >>> 0)];
    const headSize = core.file_head_size() >>> 0;
    const members = Array.from({length: count}, (_, i) => ({
        name: textOf(core, core.zip_member_name(i), core.zip_member_name_length(i)), method: core.zip_member_method(i),
        offset: core.zip_member_offset(i) >>> 0, packed: core.zip_member_packed_size(i) >>> 0, size: core.zip_member_size(i) >>> 0,
        fault: textOf(core, core.zip_member_fault(i), core.zip_member_fault_length(i)),
    }));
    for (const [i, member] of members.entries()) {
        // What it is, by its name and size alone where they tell.
        const inputOf = (head) => {
            const name = new TextEncoder().encode(member.name);
            memoryOf(core).set(name, core.output_name(name.length) >>> 0);
            memoryOf(core).set(head, core.file_head() >>> 0);
            return core.input_of(member.size, head.length);
        };
        let input = inputOf(new Uint8Array(0));
        if (input === Input.archive || (input === Input.none && !dumpSizes.includes(member.size)))
            continue;
        if (member.fault !== '') {
            found.things.push({screen: false, block: 0, fault: member.fault});
            continue;
        }
        // Its bytes, unpacked and checked (the archive's own bytes in the
        // module give way to a member's tape).
        const packed = new Uint8Array(reader.readAsArrayBuffer(file.slice(member.offset, member.offset + member.packed)));
        if (packed.length !== member.packed)
            return false;
        const made = member.method === deflated ? inflateRaw(packed, member.size + 1) : packed;
        const at = made === null ? 0 : core.unpack_buffer(made.length) >>> 0;
        if (at !== 0)
            memoryOf(core).set(made, at);
        core.zip_check(i, at === 0 ? 0 : made.length);
        const why = textOf(core, core.zip_checked(), core.zip_checked_length());
        if (why !== '') {
            found.things.push({screen: false, block: 0, fault: why});
            continue;
        }
        if (input === Input.none)
            input = inputOf(made.subarray(0, headSize));
        const shown = member.name.replace(/[^\x20-\x7e]/g, '?');
        if (input === Input.tapeOrSnapshot) {
            const dot = member.name.lastIndexOf('.');
            const kind = endings.indexOf(member.name.slice(dot).replace(/[A-Z]/g, (letter) => letter.toLowerCase()));
            const into = core.container_file(made.length) >>> 0;
            if (into === 0)
                throw new WebAssembly.RuntimeError('out of memory');
            memoryOf(core).set(made, into);
            if (!readContainer(core, into, kind, screenSize, shown, found))
                throw new WebAssembly.RuntimeError('out of memory');
        } else if (input === Input.screenDump) {
            found.things.push({screen: true, origin: `${shown}: A screen dump of ${member.size} bytes.`, head: found.heads.length});
            found.heads.push(made.slice(0, headSize));
        }
    }
    // Every member read gives a thing at least: none was.
    if (found.things.length === 0)
        found.things.push({screen: false, block: 0, fault: `The archive holds no tape, snapshot or screen dump among its ` +
            `${count.toLocaleString('en')} ${count === 1 ? 'member' : 'members'}: it holds no screen.`});
    return true;
}

// The i-th thing the core found: a screen (a packed page inflated first,
// then unpacked by the core's own rule) or a fault.
function lookAt(core, fileAt, i) {
    if (core.found_what(i) === core.what_packed()) {
        const from = fileAt + (core.found_packed_offset(i) >>> 0);
        const page = inflate(memoryOf(core).slice(from, from + (core.found_packed_size(i) >>> 0)), core.page_size() >>> 0);
        const at = page === null ? 0 : core.unpack_buffer(page.length) >>> 0;
        if (at !== 0)
            memoryOf(core).set(page, at);
        core.found_unpack(i, at === 0 ? 0 : page.length, at !== 0);
    }
    if (core.found_what(i) === core.what_screen())
        return {screen: true, origin: textOf(core, core.found_origin(i), core.found_origin_length(i))};
    return {screen: false, block: core.found_block(i) >>> 0, fault: textOf(core, core.found_fault(i), core.found_fault_length(i))};
}

// A deflated member, inflated to at most `most` bytes (one more than it
// says it holds, so that a longer one shows); null when it does not inflate.
function inflateRaw(packed, most) {
    try {
        return fflate.inflateSync(packed, {out: new Uint8Array(most)});
    } catch {
        return null;
    }
}

// A zlib-packed RAM page, inflated to at most one byte more than a page,
// so that a longer one shows; null when it does not inflate.
function inflate(packed, pageSize) {
    try {
        return fflate.unzlibSync(packed, {out: new Uint8Array(pageSize + 1)});
    } catch {
        return null;
    }
}
