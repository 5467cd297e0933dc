// The page's work, without the document: the list's entries, what is left
// to do with them, and the order it is done in, a slice at a time; and
// which tapes and snapshots to read next. page.js keeps one Work a list and
// hands step() the functions that touch the document (its "hands");
// test/schedule.test.mjs tests this module under `node --test`.
import {againAfterSplice, waiting} from './model.mjs';

// Entries put on the page at once, at most.
export const placedAtOnce = 200;

// A list's work: its entries in list order, and what is left to do with
// them: entries to put on the page (toPlace), tapes and snapshots read and
// to open up (toOpen, each a job its hand opens some at a time), entries
// read and waiting for their first conversion (toConvert), and every entry
// from `again` on to convert again after a switch changed (Infinity: none).
export const newWork = () => ({entries: [], toPlace: [], toOpen: [], toConvert: [], again: Infinity});

// New entries, in list order: put on the page first, then converted as
// they are read (`ready`: those with nothing to read, converted at once).
export function addEntries(work, added, ready) {
    work.entries = work.entries.concat(added);
    work.toPlace.push(...added);
    work.toConvert.push(...ready);
}

// Whether a slice has anything to do.
export const hasWork = (work) =>
    work.toPlace.length > 0 || work.toOpen.length > 0 || work.toConvert.length > 0 || work.again < work.entries.length;

// Busy while anything is left to read or convert.
export const isBusy = (work) => hasWork(work) || work.entries.some((entry) => waiting(entry.state));

// Every entry converted again, from the first on.
export function convertAgain(work) {
    work.again = 0;
}

// How a slice, or a job of opening a tape in it, stands: done; more to do
// at the browser's next turn; or waiting for a tape's screens to be read
// back (screenWindows below), and to go on when they come.
export const Step = Object.freeze({done: 'done', more: 'more', waiting: 'waiting'});

// One slice of work, until `now()` passes `until`: first the entries to
// put on the page (as at most placedAtOnce in one call of
// hands.place(entries)), then the tapes and snapshots to open
// (hands.open(job), a Step), then the entries read (hands.convert(entry),
// false when it waits for its screen), then converting again, which passes
// over the entries still waiting for their first conversion. What waits
// stays where it is, and the slice ends. A Step: whether work is left.
export function step(work, hands, now, until) {
    while (now() < until) {
        if (work.toPlace.length > 0) {
            hands.place(work.toPlace.splice(0, placedAtOnce));
        } else if (work.toOpen.length > 0) {
            const opened = hands.open(work.toOpen[0]);
            if (opened === Step.waiting)
                return Step.waiting;
            if (opened === Step.done)
                work.toOpen.shift();
        } else if (work.toConvert.length > 0) {
            if (!hands.convert(work.toConvert[0]))
                return Step.waiting;
            work.toConvert.shift();
        } else if (work.again < work.entries.length) {
            const entry = work.entries[work.again];
            if (!waiting(entry.state) && !hands.convert(entry))
                return Step.waiting;
            ++work.again;
        } else {
            break;
        }
    }
    return hasWork(work) ? Step.more : Step.done;
}

// The entries a tape or snapshot gives take the place of its own entry in
// the list; converting again moves with the entries after it, so that each
// is converted again once (model.mjs, againAfterSplice).
export function replaceEntry(work, placeholder, made) {
    const index = work.entries.indexOf(placeholder);
    if (index < 0)
        return;
    work.entries.splice(index, 1, ...made);
    work.again = againAfterSplice(work.again, index, made.length);
}

// ---- Reading tapes and snapshots ------------------------------------------

// Which of the files waiting to be read (in order) start now: at most
// `atOnce` read together, and together at most `bytesAtOnce` bytes, but
// one always, however large, when none is being read. `reading` is the
// count being read, `bytes` their sizes added up; `sizeOf(file)` a file's
// size. The files started are taken off `waitingFiles`.
export function startReads(waitingFiles, {reading, bytes}, sizeOf, {atOnce, bytesAtOnce}) {
    const started = [];
    while (waitingFiles.length > 0 && reading < atOnce) {
        const size = sizeOf(waitingFiles[0]);
        if (reading > 0 && bytes + size > bytesAtOnce)
            break;
        started.push({file: waitingFiles.shift(), size});
        ++reading;
        bytes += size;
    }
    return started;
}

// ---- The screens of tapes and snapshots -------------------------------------

// The screens a tape or snapshot gave, `count` of `size` bytes each in file
// order, kept in one Blob: the browser holds its bytes (and, when they are
// many, on disk), out of the page's memory. `fault` says why they could not
// be read back, once that happened.
export const newScreens = (blob, count, size) => ({blob, count, size, reading: null, fault: ''});

// The screens read back a window at a time: `perWindow` screens from a
// multiple of it, the last `kept` windows read (of every tape) kept, the
// one used last first. now(screens, i) gives screen i's bytes when its
// window is kept, and otherwise starts reading the window (one read of a
// tape's at a time) and gives null; `arrived()` is called when a read is
// over. bytes(screens, i) waits for them. Either gives null once the
// screens cannot be read back (screens.fault says why).
export function screenWindows({perWindow, kept, arrived}) {
    let windows = [];   // {screens, first, bytes}
    function read(screens, first) {
        if (screens.reading !== null)
            return;
        const last = Math.min(screens.count, first + perWindow);
        screens.reading = screens.blob.slice(first * screens.size, last * screens.size).arrayBuffer().then((buffer) => {
            if (buffer.byteLength !== (last - first) * screens.size)
                throw new Error(`${buffer.byteLength} bytes came back of ${(last - first) * screens.size}`);
            windows = [{screens, first, bytes: new Uint8Array(buffer)}, ...windows].slice(0, kept);
        }).catch((error) => {
            screens.fault = error?.message || String(error);
        }).finally(() => {
            screens.reading = null;
            arrived();
        });
    }
    function now(screens, i) {
        if (screens.fault !== '')
            return null;
        const first = i - i % perWindow;
        const at = windows.findIndex((window) => window.screens === screens && window.first === first);
        if (at < 0) {
            read(screens, first);
            return null;
        }
        const found = windows[at];
        if (at > 0)
            windows = [found, ...windows.slice(0, at), ...windows.slice(at + 1)];
        return found.bytes.subarray((i - first) * screens.size, (i - first + 1) * screens.size);
    }
    async function bytes(screens, i) {
        for (;;) {
            const got = now(screens, i);
            if (got !== null || screens.fault !== '')
                return got;
            await screens.reading;
        }
    }
    return {now, bytes, forget: () => { windows = []; }};
}
