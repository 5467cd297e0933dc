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

// One slice of work, until `now()` passes `until`: first the entries to
// put on the page (as at most placedAtOnce in one call of
// hands.place(entries)), then the tapes and snapshots to open
// (hands.open(job), true once the job is done), then the entries read
// (hands.convert(entry)), then converting again, which passes over the
// entries still waiting for their first conversion. True when work is left.
export function step(work, hands, now, until) {
    while (now() < until) {
        if (work.toPlace.length > 0) {
            hands.place(work.toPlace.splice(0, placedAtOnce));
        } else if (work.toOpen.length > 0) {
            if (hands.open(work.toOpen[0]))
                work.toOpen.shift();
        } else if (work.toConvert.length > 0) {
            hands.convert(work.toConvert.shift());
        } else if (work.again < work.entries.length) {
            const entry = work.entries[work.again++];
            if (!waiting(entry.state))
                hands.convert(entry);
        } else {
            break;
        }
    }
    return hasWork(work);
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
