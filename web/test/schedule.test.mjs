// The page's work without the document (web/schedule.mjs), under `node
// --test`: the order the work is done in, the slices, waiting for a tape's
// screens, converting again while a tape's screens take its place, which
// tapes are read at once, and reading a tape's screens back.
// The expectations are what the module's comments and web/README.md say.
import assert from 'node:assert/strict';
import {describe, it} from 'node:test';

import {State} from '../model.mjs';
import {
    Step, addEntries, convertAgain, isBusy, newScreens, newWork, placedAtOnce, replaceEntry, screenWindows, startReads, step,
} from '../schedule.mjs';

const limit = {timeout: 10000};
const entry = (name, state = State.converted) => ({name, state});

// Hands that record what they were given, on a clock that each call moves
// on by `cost`; a job is opened in `job.calls` calls. A job or entry with
// `waits` waits for its screens that many times first.
function recorder(cost = 1) {
    let time = 0;
    const done = [];
    const waits = (thing) => {
        if (!thing.waits)
            return false;
        --thing.waits;
        done.push(`wait ${thing.name}`);
        return true;
    };
    return {
        done,
        now: () => time,
        hands: {
            place: (placed) => { time += cost; done.push(`place ${placed.length}`); },
            open: (job) => {
                time += cost;
                if (waits(job))
                    return Step.waiting;
                done.push(`open ${job.name}`);
                return --job.calls === 0 ? Step.done : Step.more;
            },
            convert: (converted) => {
                time += cost;
                if (waits(converted))
                    return false;
                done.push(`convert ${converted.name}`);
                return true;
            },
        },
    };
}

describe('the work, a slice at a time', limit, () => {
    it('places, then opens, then converts what was read, then converts again, each in list order', () => {
        const work = newWork();
        const many = Array.from({length: 2 * placedAtOnce + 50}, (_, i) => entry(`p${i}`, State.reading));
        addEntries(work, many, []);
        const fault = entry('fault', State.fault);
        addEntries(work, [fault], [fault]);
        work.toOpen.push({name: 'tape', calls: 2});
        work.toConvert.push(many[1], many[0]);
        const {done, now, hands} = recorder();
        assert.equal(step(work, hands, now, Infinity), Step.done);
        assert.deepEqual(done, [`place ${placedAtOnce}`, `place ${placedAtOnce}`, 'place 51', 'open tape', 'open tape',
            'convert fault', 'convert p1', 'convert p0']);
        assert.equal(isBusy(work), true, 'entries still being read');
        for (const waitingEntry of many)
            waitingEntry.state = State.converted;
        assert.equal(isBusy(work), false);

        // Converting again: every entry once, in list order.
        convertAgain(work);
        assert.equal(isBusy(work), true);
        done.length = 0;
        assert.equal(step(work, hands, now, Infinity), Step.done);
        assert.deepEqual(done, [...many.map(({name}) => `convert ${name}`), 'convert fault']);
        assert.equal(isBusy(work), false);
    });

    it('stops when its slice is over, and the next slice goes on where it stopped', () => {
        const work = newWork();
        const three = ['a', 'b', 'c', 'd', 'e'].map((name) => entry(name));
        addEntries(work, [], three);
        const {done, now, hands} = recorder(10);
        assert.equal(step(work, hands, now, now() + 25), Step.more);
        assert.deepEqual(done, ['convert a', 'convert b', 'convert c']);
        assert.equal(step(work, hands, now, now() + 25), Step.done);
        assert.deepEqual(done, ['convert a', 'convert b', 'convert c', 'convert d', 'convert e']);
        assert.equal(step(work, hands, now, now() + 25), Step.done, 'nothing left, yet work');
    });

    // What waits for its screens ends the slice at once, with time left,
    // and the next slice begins with it: a job, an entry read, an entry
    // converted again.
    it('ends the slice where something waits for its screens, and goes on from it', () => {
        const work = newWork();
        const entries = ['a', 'b', 'c'].map((name) => entry(name));
        entries[1].waits = 2;
        addEntries(work, entries, entries);
        work.toOpen.push({name: 'tape', calls: 2, waits: 1});
        const {done, now, hands} = recorder();
        const slices = [];
        for (let stands = Step.more; stands !== Step.done;) {
            stands = step(work, hands, now, Infinity);
            slices.push(stands);
            done.push('|');
        }
        assert.deepEqual(slices, [Step.waiting, Step.waiting, Step.waiting, Step.done]);
        assert.deepEqual(done.join(' '), 'place 3 wait tape | open tape open tape convert a wait b | wait b | convert b convert c |');

        entries[0].waits = 1;
        convertAgain(work);
        done.length = 0;
        assert.equal(step(work, hands, now, Infinity), Step.waiting);
        assert.equal(step(work, hands, now, Infinity), Step.done);
        assert.deepEqual(done, ['wait a', 'convert a', 'convert b', 'convert c'], 'each converted again once');
    });

    // A tape's screens take the place of its entry while the entries are
    // being converted again (one a time unit), before the point reached or
    // after it. Its own screens are converted when they are placed; those
    // converted already are converted again only while the point is before
    // them.
    it('converts every entry again once when a tape\'s screens take its place meanwhile', () => {
        const all = ['a', 'b', 't1', 't2', 't3', 'c', 'd'];
        const cases = [
            // time units before the screens come, their state, converted again
            [1, State.placing, ['a', 'b', 'c', 'd']],
            [2, State.converted, all],
            [3, State.converted, ['a', 'b', 'c', 'd']],   // past the tape's place (it is skipped, waiting)
            [5, State.converted, ['a', 'b', 'c', 'd']],
        ];
        for (const [splitAt, state, expected] of cases) {
            const work = newWork();
            const tape = entry('tape', State.opening);
            addEntries(work, [entry('a'), entry('b'), tape, entry('c'), entry('d')], []);
            work.toPlace = [];
            convertAgain(work);
            const {done, now, hands} = recorder(1);
            step(work, hands, now, splitAt);
            replaceEntry(work, tape, ['t1', 't2', 't3'].map((name) => entry(name, state)));
            step(work, hands, now, Infinity);
            assert.deepEqual(done.map((line) => line.replace('convert ', '')), expected, `the tape's screens in after ${splitAt}`);
            assert.deepEqual(work.entries.map(({name}) => name), all);
        }
    });
});

describe('tapes and snapshots read at once', limit, () => {
    const MiB = 1024 * 1024;
    const limits = {atOnce: 4, bytesAtOnce: 64 * MiB};
    it('starts at most four, at most 64 MiB of files together, and always one', () => {
        const cases = [
            // sizes waiting (MiB), being read {reading, bytes (MiB)}, sizes started
            [[64, 64, 64, 64], [0, 0], [64]],
            [[64, 64], [1, 64], []],
            [[100], [0, 0], [100]],                                 // larger than all at once: alone
            [[1, 1, 1, 1, 1, 1], [0, 0], [1, 1, 1, 1]],
            [[1, 1, 1], [3, 3], [1]],
            [[30, 30, 10], [0, 0], [30, 30]],                       // the 10 waits its turn behind the second 30
            [[10, 60], [1, 50], [10]],
            [[20], [1, 50], []],
            [[1], [4, 4], []],
            [[0, 0], [0, 0], [0, 0]],
            [[], [0, 0], []],
        ];
        for (const [sizes, [reading, bytes], started] of cases) {
            const waitingFiles = sizes.map((size, i) => ({i, size: size * MiB}));
            const got = startReads(waitingFiles, {reading, bytes: bytes * MiB}, (file) => file.size, limits);
            const label = `${sizes} with ${reading} being read`;
            assert.deepEqual(got.map(({size}) => size / MiB), started, label);
            assert.deepEqual(got.map(({file}) => file.i), started.map((_, i) => i), `${label}: not in order`);
            assert.equal(waitingFiles.length, sizes.length - started.length, `${label}: the started ones still wait`);
        }
    });
});

describe('a tape\'s screens, read back a window at a time', limit, () => {
    const size = 3;
    // Screens of `count`, screen i all bytes i, in a Blob that records
    // each slice read of it (in screens).
    function tape(count, reads, fail = false) {
        const bytes = Uint8Array.from({length: count * size}, (_, at) => Math.floor(at / size));
        const blob = new Blob([bytes]);
        return newScreens({
            slice(from, to) {
                reads.push([from / size, to / size]);
                return fail ? {arrayBuffer: () => Promise.reject(new Error('the store is gone'))} : blob.slice(from, to);
            },
        }, count, size);
    }
    const screenOf = (bytes) => (bytes === null ? null : [...new Set(bytes)].join());

    it('gives each screen\'s bytes from its window, reads a window once, and keeps the ones used last', async () => {
        const reads = [];
        let arrived = 0;
        const windows = screenWindows({perWindow: 4, kept: 2, arrived: () => ++arrived});
        const one = tape(10, reads);
        const two = tape(5, reads);
        assert.equal(windows.now(one, 5), null, 'not read yet');
        assert.equal(windows.now(one, 1), null, 'another window while one is read');
        assert.deepEqual(reads, [[4, 8]], 'one read of a tape at a time');
        assert.equal(screenOf(await windows.bytes(one, 5)), '5');
        assert.equal(arrived, 1);
        for (const i of [4, 6, 7])
            assert.equal(screenOf(windows.now(one, i)), String(i));
        assert.equal(windows.now(one, 5).length, size);
        assert.equal(screenOf(await windows.bytes(one, 9)), '9', 'the last window, of two screens');
        assert.equal(screenOf(await windows.bytes(two, 0)), '0', 'another tape\'s');
        assert.deepEqual(reads, [[4, 8], [8, 10], [0, 4]]);
        assert.equal(screenOf(windows.now(two, 3)), '3');
        assert.equal(windows.now(one, 4), null, 'the window used longest ago went');
        assert.equal(screenOf(windows.now(one, 8)), '8', 'the one used after it is kept');
        assert.equal(screenOf(await windows.bytes(one, 4)), '4');
        assert.equal(screenOf(windows.now(one, 8)), '8');
        assert.equal(windows.now(two, 0), null);
        assert.deepEqual(reads, [[4, 8], [8, 10], [0, 4], [4, 8], [0, 4]]);
        windows.forget();
        assert.equal(windows.now(one, 8), null, 'forgotten');
    });

    it('gives null once the screens cannot be read back, says why, and reads no more', async () => {
        const reads = [];
        let arrived = 0;
        const windows = screenWindows({perWindow: 4, kept: 2, arrived: () => ++arrived});
        const lost = tape(10, reads, true);
        assert.equal(await windows.bytes(lost, 2), null);
        assert.equal(lost.fault, 'the store is gone');
        assert.equal(arrived, 1, 'its arrival is said, to go on');
        assert.equal(windows.now(lost, 6), null);
        assert.deepEqual(reads, [[0, 4]]);
    });
});
