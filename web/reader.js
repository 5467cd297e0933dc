// The reader of tapes and snapshots, a worker of the page's own (page.js
// makes it from this text and the zip library's, both inlined in the page).
// It reads the file straight into an instance of the core of its own, lets
// the core find what is in it, inflates packed pages for the core to check,
// and hands back what it found: a list of things and one Blob of all the
// screens' memory, which the browser keeps out of the page's memory. All
// of it runs beside the page, never in its tasks, and the page ends a
// worker whose memory grew (a module's memory only grows).
//
//   in:   {module, file, kind, screenSize}, kind -1 for a .zip archive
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

onmessage = ({data: {module, file, kind, screenSize}}) => {
    let core;
    try {
        core = new WebAssembly.Instance(module, {}).exports;
        core._initialize?.();
    } catch (error) {
        postMessage({fault: outOfMemory});
        return;
    }
    let answer;
    try {
        answer = read(core, file, kind, screenSize);
    } catch (error) {
        // The core stops (a trap) when its memory runs out; any other
        // failure is the browser's read of a file gone or changed.
        answer = error instanceof WebAssembly.RuntimeError ? {fault: outOfMemory} : {unreadable: true};
    }
    postMessage(answer);
};

const memoryOf = (core) => new Uint8Array(core.memory.buffer);   // anew after every call: memory may grow
const textOf = (core, at, length) => decoder.decode(memoryOf(core).subarray(at >>> 0, (at >>> 0) + (length >>> 0)));

function read(core, file, kind, screenSize) {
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
        if (!readArchive(core, file, reader, screenSize, found))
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

// A .zip archive, in the core's container_file(): each member read by what
// it is, by the core's walk (container/zip.h), as tavo-screens reads it;
// the page inflates the members the walk wants. False when the file
// changed since it was picked.
function readArchive(core, file, reader, screenSize, found) {
    const count = core.zip_read() >>> 0;
    const fault = textOf(core, core.zip_fault(), core.zip_fault_length());
    if (fault !== '') {
        found.things.push({screen: false, block: 0, fault});
        return true;
    }
    const headSize = core.file_head_size() >>> 0;
    const deflated = 1;   // zip_member_method's number
    const words = () => textOf(core, core.zip_words(), core.zip_words_length());
    const noScreen = textOf(core, core.zip_no_screen(), core.zip_no_screen_length());
    for (let i = 0; i < count; ++i) {
        // What it is, by its name and size alone where they tell; then by
        // its bytes, unpacked and checked (the archive's own bytes in the
        // module give way to a member's tape).
        let part = core.zip_look(i);
        let made = null;
        if (part === core.zip_part_unpack()) {
            const offset = core.zip_member_offset(i) >>> 0, size = core.zip_member_packed_size(i) >>> 0;
            const packed = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + size)));
            if (packed.length !== size)
                return false;
            made = core.zip_member_method(i) === deflated ? inflateRaw(packed, (core.zip_member_size(i) >>> 0) + 1) : packed;
            const at = made === null ? 0 : core.unpack_buffer(made.length) >>> 0;
            if (at !== 0)
                memoryOf(core).set(made, at);
            part = core.zip_look_bytes(i, at === 0 ? 0 : made.length, at !== 0);
        }
        if (part === core.zip_part_fault()) {
            found.things.push({screen: false, block: 0, fault: words()});
        } else if (part === core.zip_part_tape_or_snapshot()) {
            const into = core.container_file(made.length) >>> 0;
            if (into === 0)
                throw new WebAssembly.RuntimeError('out of memory');
            memoryOf(core).set(made, into);
            if (!readContainer(core, into, core.zip_kind(), screenSize, words(), found))
                throw new WebAssembly.RuntimeError('out of memory');
        } else if (part === core.zip_part_screen_dump()) {
            found.things.push({screen: true, origin: words(), head: found.heads.length});
            found.heads.push(made.slice(0, headSize));
        }
    }
    // Every member read gives a thing at least: none was.
    if (found.things.length === 0)
        found.things.push({screen: false, block: 0, fault: noScreen});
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
