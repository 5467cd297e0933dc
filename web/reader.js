// The reader of tapes and snapshots, a worker of the page's own (page.js
// makes it from this text and the zip library's, both inlined in the page).
// It reads the file straight into an instance of the core of its own, lets
// the core find what is in it, inflates packed pages for the core to check,
// and hands back what it found: a list of things and one Blob of all the
// screens' memory, which the browser keeps out of the page's memory. All
// of it runs beside the page, never in its tasks, and the page ends a
// worker whose memory grew (a module's memory only grows).
//
//   in:   {module, file, kind, screenSize}
//   out:  {things, screens, grown}, things each {screen: true, origin} or
//         {screen: false, block, fault}, screens a Blob of the screens'
//         bytes in order, screenSize each; or
//         {unreadable: true}: the file is gone or changed since it was
//         picked; or {tooLarge: size, limit}; or {fault}.
'use strict';

const decoder = new TextDecoder();
const piece = 4 * 1024 * 1024;
const outOfMemory = 'The page has not the memory to read this file.';

onmessage = ({data: {module, file, kind, screenSize}}) => {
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
    const count = core.container_read(kind) >>> 0;
    if (count === 0)
        return {fault: outOfMemory};
    const things = [];
    for (let i = 0; i < count; ++i)
        things.push(lookAt(core, at, i));
    // The Blob copies each screen's bytes out of the module's memory.
    const memory = memoryOf(core);
    const screens = new Blob(things.flatMap((thing, i) =>
        (thing.screen ? [memory.subarray(core.found_memory(i) >>> 0, (core.found_memory(i) >>> 0) + screenSize)] : [])));
    return {things, screens, grown: core.memory.buffer.byteLength};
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

// A zlib-packed RAM page, inflated to at most one byte more than a page,
// so that a longer one shows; null when it does not inflate.
function inflate(packed, pageSize) {
    try {
        return fflate.unzlibSync(packed, {out: new Uint8Array(pageSize + 1)});
    } catch {
        return null;
    }
}
