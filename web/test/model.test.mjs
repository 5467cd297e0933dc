// The page's rules without the browser (web/model.mjs), under `node --test`.
// The expectations are what web/README.md and the module's comments say:
// the kinds by their endings, the names of downloads and of the files in the
// .zip, the entries of a tape, converting again, walking a folder.
import assert from 'node:assert/strict';
import {describe, it} from 'node:test';

import {
    State, againAfterSplice, cutParts, downloadStem, entriesOfFile, entryFolder, handleFolder, kindOf, parseKinds, pathOrder, readFolder,
    shownName, shownState, statusText, utf8Length, waiting, zipName, zipNames,
} from '../model.mjs';

const limit = {timeout: 10000};
const encodedLength = (text) => new TextEncoder().encode(text).length;

describe('kinds of file', limit, () => {
    // The endings as web/README.md lists them, in the core's order.
    const endings = ['.sna', '.z80', '.szx', '.tap', '.tzx'];
    it('reads the core\'s list of endings, and refuses what is no list of endings', () => {
        assert.deepEqual(parseKinds('.sna .z80 .szx .tap .tzx'), endings);
        for (const bad of ['', ' ', 'sna .z80', '.sna,.z80', '.SNA'])
            assert.throws(() => parseKinds(bad), /not a list of endings/, JSON.stringify(bad));
    });
    it('knows a tape or snapshot by its ending in any ASCII case, and nothing else', () => {
        const cases = [
            ['game.tap', 3], ['GAME.TAP', 3], ['x.Tzx', 4], ['48k.sna', 0], ['v3.Z80', 1], ['s.szx', 2], ['.tzx', 4],
            ['a.tap.scr', -1], ['tap', -1], ['x.tapx', -1], ['x.ta', -1], ['x', -1], ['x.', -1], ['x.scr', -1],
            ['x.\u0130AP', -1],   // no ASCII letter: not lower-cased into one
        ];
        for (const [name, kind] of cases)
            assert.equal(kindOf(name, endings), kind, name);
    });
});

describe('entries and their names', limit, () => {
    it('names the downloads of a file of one screen and of several as the README says', () => {
        assert.equal(downloadStem('a.scr', 1, 1), 'a.scr');
        assert.equal(downloadStem('game.tap', 1, 3), 'game.tap.1');
        assert.equal(downloadStem('game.tap', 3, 3), 'game.tap.3');
    });
    it('numbers the screens of a tape in file order, and the faults among them get no number', () => {
        const found = [
            {screen: true, origin: 'first'}, {screen: false, block: 3, fault: 'Block 3 is damaged.'},
            {screen: true, origin: 'second'}, {screen: false, block: 0, fault: 'The file ends early.'},
        ];
        assert.deepEqual(entriesOfFile('game.tap', found), [
            {screen: 1, heading: 'game.tap, screen 1 of 2', stem: 'game.tap.1', origin: 'first'},
            {screen: 0, heading: 'game.tap, block 3', fault: 'Block 3 is damaged.'},
            {screen: 2, heading: 'game.tap, screen 2 of 2', stem: 'game.tap.2', origin: 'second'},
            {screen: 0, heading: 'game.tap', fault: 'The file ends early.'},
        ]);
        assert.deepEqual(entriesOfFile('one.sna', [{screen: true, origin: 'bank 5'}], 'games/'),
            [{screen: 1, heading: 'games/one.sna', stem: 'one.sna', origin: 'bank 5'}]);
    });
    it('has one shown state for each state, and counts only the unconverted as waiting', () => {
        const shown = Object.values(State).map((state) => [state, shownState(state), waiting(state)]);
        assert.deepEqual(shown, [
            ['reading', 'reading', true], ['opening', 'reading', true], ['placing', 'reading', true],
            ['converted', 'converted', false], ['failed', 'failed', false], ['fault', 'none', false],
        ]);
    });
});

describe('names shown', limit, () => {
    // Shown, a name must read as it is: no character of it may reorder the
    // text around it or vanish.
    it('writes out every control and format character, and leaves every other as it is', () => {
        const cases = [
            ['\u202Egpj.scr', '[U+202E]gpj.scr'],                       // right-to-left override
            ['a\u2066b\u2069c\u200Ed\u200Fe\u061Cf', 'a[U+2066]b[U+2069]c[U+200E]d[U+200F]e[U+061C]f'],   // isolates, marks
            ['zero\u200Bwidth\u200D\uFEFF.scr', 'zero[U+200B]width[U+200D][U+FEFF].scr'],
            ['tab\there\u0000\u007f\u0085', 'tab[U+0009]here[U+0000][U+007F][U+0085]'],
            ['tag\u{E0041}.scr', 'tag[U+E0041].scr'],                  // a format character past the first plane
            ['экран 6144.scr', 'экран 6144.scr'], ['a/b\\c:*?.scr', 'a/b\\c:*?.scr'], ['😀 .scr', '😀 .scr'], ['', ''],
        ];
        for (const [name, shown] of cases)
            assert.equal(shownName(name), shown, JSON.stringify(name));
    });
});

describe('names in the .zip', limit, () => {
    it('cleans a name as a browser cleans a single download\'s', () => {
        const cases = [
            ['a.scr', 'a.scr.bmp'],
            ['.hidden.scr', 'hidden.scr.bmp'],              // leading dots go
            ['...dots.scr', 'dots.scr.bmp'],
            ['in.side.scr', 'in.side.scr.bmp'],              // other dots stay
            ['evil\u202Ercs.exe', 'evil_rcs.exe.bmp'],       // right-to-left override
            ['a\u2066b\u2069\u200Ec\u200Bd', 'a_b__c_d.bmp'],   // isolates, marks, zero width space (all Cf)
            ['back\\slash.scr', 'back_slash.scr.bmp'],
            ['../up.scr', '_up.scr.bmp'],
            ['./here.scr', '_here.scr.bmp'],
            ['/etc/passwd', '_etc_passwd.bmp'],
            ['a:b*c?d"e<f>g|h', 'a_b_c_d_e_f_g_h.bmp'],
            ['con\u0001trol\u001f\u007f\u0085', 'con_trol___.bmp'],   // C0, DEL and C1 controls
            [' space.scr', '_space.scr.bmp'],
            ['~tilde.scr', '_tilde.scr.bmp'],
            ['in ~side.scr', 'in ~side.scr.bmp'],
            ['...', '_.bmp'],                                 // nothing left of the name
            ['экран.scr', 'экран.scr.bmp'],
        ];
        for (const [stem, name] of cases)
            assert.equal(zipName(stem, '.bmp'), name, JSON.stringify(stem));
    });
    it('shortens a name to 255 bytes of UTF-8 before its ending, never inside a character', () => {
        for (const [stem, ending] of [['é'.repeat(140), '.bmp'], ['é'.repeat(140), ' (2).bmp'], ['😀'.repeat(70), '.bmp'],
            ['a'.repeat(300), '.bmp'], ['a'.repeat(251), '.bmp']]) {
            const name = zipName(stem, ending);
            assert.ok(encodedLength(name) <= 255, `${encodedLength(name)} bytes`);
            assert.ok(name.endsWith(ending), name);
            assert.ok(stem.startsWith(name.slice(0, -ending.length)), 'not the name\'s start');
            assert.ok(encodedLength(name) > 255 - 4, `${encodedLength(name)} bytes: shortened more than a character's worth`);
            assert.doesNotMatch(name, /\uFFFD/);
        }
        assert.equal(zipName('a'.repeat(251), '.bmp').length, 255);
    });
    it('counts a name\'s bytes of UTF-8 as the browser writes them, lone surrogates as U+FFFD', () => {
        for (const text of ['', 'plain.scr', 'é', 'экран', '€', '😀', 'a😀é€z', '\uD800', '\uDC00', '\uD800a', 'a\uDBFF', '\uDC00\uD800',
            '\uD83D\uD83D\uDE00', '\u07FF\u0800\uFFFF'])
            assert.equal(utf8Length(text), encodedLength(text), JSON.stringify(text));
    });
    it('numbers a name given again, in any case or composition, each name on its own', () => {
        const cases = [
            [['a.scr', 'a.scr', 'b.scr', 'a.scr', 'b.scr'], ['a.scr.bmp', 'a.scr (2).bmp', 'b.scr.bmp', 'a.scr (3).bmp', 'b.scr (2).bmp']],
            [['Same.scr', 'same.scr', 'SAME.scr'], ['Same.scr.bmp', 'same.scr (2).bmp', 'SAME.scr (3).bmp']],
            [['\u00e9.scr', 'e\u0301.scr'], ['\u00e9.scr.bmp', 'e\u0301.scr (2).bmp']],   // é composed and not
            [['a.scr (2)', 'a.scr', 'a.scr'], ['a.scr (2).bmp', 'a.scr.bmp', 'a.scr (3).bmp']],
            [['.x.scr', 'x.scr', 'X.SCR'], ['x.scr.bmp', 'x.scr (2).bmp', 'X.SCR (3).bmp']],   // the same once cleaned
        ];
        for (const [stems, names] of cases) {
            const given = zipNames();
            assert.deepEqual(stems.map((stem) => given.give(stem)), names);
        }
        const long = zipNames();
        const [first, second] = [long.give('é'.repeat(140)), long.give('é'.repeat(140))];
        assert.notEqual(first, second);
        assert.ok(second.endsWith(' (2).bmp') && encodedLength(second) <= 255, second);
    });
});

describe('converting again', limit, () => {
    // Entries 0..n-1, those from `again` on still to convert again; the
    // entry at `index` gives way to `added` new ones. Those still to convert
    // again must be the same entries afterwards (the one replaced, if it
    // was among them, by the new ones).
    it('keeps the entries still to convert again when an entry gives way to others', () => {
        const n = 6;
        for (let again = 0; again <= n; ++again)
            for (let index = 0; index < n; ++index)
                for (let added = 0; added <= 3; ++added) {
                    const list = Array.from({length: n}, (_, i) => `e${i}`);
                    const made = Array.from({length: added}, (_, i) => `new${i}`);
                    const left = list.slice(again);
                    const expected = index >= again ? left.flatMap((id) => (id === list[index] ? made : [id])) : left;
                    list.splice(index, 1, ...made);
                    const moved = againAfterSplice(again, index, added);
                    assert.deepEqual(list.slice(moved), expected, `again ${again}, index ${index}, added ${added}`);
                }
        assert.equal(againAfterSplice(Infinity, 3, 10), Infinity);
    });
    it('cuts a part of the list into parts of at most its size', () => {
        for (const [count, parts] of [[0, []], [1, [1]], [100, [100]], [101, [100, 1]], [9703, [...Array(97).fill(100), 3]]])
            assert.deepEqual(cutParts(count, 100), parts, String(count));
    });
});

describe('the status line', limit, () => {
    it('counts the files and the entries by what became of them', () => {
        const cases = [
            [{files: 0, entries: 0, converted: 0, waiting: 0, again: 0}, 'No screens yet.'],
            [{files: 1, entries: 1, converted: 1, waiting: 0, again: 0}, '1 file: 1 converted.'],
            [{files: 2, entries: 5, converted: 2, waiting: 1, again: 0}, '2 files: 2 converted, 2 not converted, 1 being read.'],
            [{files: 3, entries: 3, converted: 0, waiting: 0, again: 2}, '3 files: 0 converted, 3 not converted, 2 being converted again.'],
        ];
        for (const [counts, text] of cases)
            assert.equal(statusText(counts), text);
    });
});

describe('a dropped folder', limit, () => {
    // The browser's folder entries, as the File and Directory Entries API
    // gives them: a reader hands out its entries a batch at a time and then
    // an empty batch; file() and readEntries() report failures to their
    // second callback.
    const file = (name, failing = false) => ({
        name, isFile: true, isDirectory: false,
        file: (done, failed) => queueMicrotask(() => (failing ? failed(new Error(`${name} was moved`)) : done({name}))),
    });
    const folder = (name, batches, failing = false) => ({
        name, isFile: false, isDirectory: true,
        createReader() {
            const left = [...batches, []];
            return {readEntries: (done, failed) => queueMicrotask(() => (failing ? failed(new Error('permission denied')) : done(left.shift())))};
        },
    });
    // The same tree as FileSystemHandles: a folder's values() in any order.
    const fileHandle = (name, failing = false) => ({
        name, kind: 'file', getFile: async () => { if (failing) throw new Error(`${name} was moved`); return {name}; },
    });
    const folderHandle = (name, inside, failing = false) => ({
        name, kind: 'directory',
        async* values() {
            if (failing)
                throw new Error('permission denied');
            yield* inside;
        },
    });

    // Whatever order the browser lists them in, in path order: a folder's
    // names by their code points, a subfolder's files at its name's place.
    const expectedFiles = ['top/A.scr', 'top/a.scr', 'top/b/c.scr', 'top/b/deeper/d.tap', 'top/b.scr', 'top/z.scr'];
    const expectedUnread = [{path: 'top/gone.scr', error: 'gone.scr was moved'}, {path: 'top/locked/', error: 'permission denied'}];
    const walk = async (top) => {
        const calls = [];
        await readFolder(top, (files, unread) => calls.push({files: files.map(({file: {name}, path}) => path + name), unread}));
        return calls;
    };
    const check = (calls) => {
        assert.deepEqual(calls.flatMap(({files}) => files), expectedFiles);
        assert.deepEqual(calls.flatMap(({unread}) => unread), expectedUnread);
        assert.ok(calls.every(({files, unread}) => files.length + unread.length > 0), 'a call with nothing');
        // Each fault at its place among the files.
        const order = calls.flatMap(({files, unread}) => [...files, ...unread.map(({path}) => path)]);
        assert.deepEqual(order, ['top/A.scr', 'top/a.scr', 'top/b/c.scr', 'top/b/deeper/d.tap', 'top/b.scr', 'top/gone.scr', 'top/locked/', 'top/z.scr']);
    };
    it('reads every file of the folder and its subfolders through its entries, past the first batch, in path order', async () => {
        check(await walk(entryFolder(folder('top', [
            [file('z.scr'), folder('b', [[file('c.scr')], [folder('deeper', [[file('d.tap')]])]])],
            [file('b.scr'), folder('locked', [[file('never.scr')]], true), file('gone.scr', true), file('a.scr')],
            [folder('empty', []), file('A.scr')],
        ]))));
    });
    it('reads the same through its handles', async () => {
        check(await walk(handleFolder(folderHandle('top', [
            fileHandle('z.scr'), fileHandle('gone.scr', true), folderHandle('b', [folderHandle('deeper', [fileHandle('d.tap')]), fileHandle('c.scr')]),
            fileHandle('b.scr'), folderHandle('locked', [fileHandle('never.scr')], true), fileHandle('a.scr'), folderHandle('empty', []),
            fileHandle('A.scr'),
        ]))));
    });
    it('hands on the first files of a large folder before the rest', async () => {
        const many = Array.from({length: 3000}, (_, i) => fileHandle(`${String(i).padStart(4, '0')}.scr`));
        const calls = await walk(handleFolder(folderHandle('top', many)));
        assert.deepEqual(calls.flatMap(({files}) => files), many.map(({name}) => `top/${name}`));
        assert.ok(calls[0].files.length <= 16 && calls.length > 2, calls.map(({files}) => files.length).join(' '));
    });
});

describe('path order', limit, () => {
    it('orders paths folder by folder, by code points', () => {
        const paths = ['top/b.scr', 'top/b/x.scr', 'top/a.scr', 'top/B.scr', 'top/a/z/y.scr', 'top/é.scr', 'top/e.scr', 'top/a/b.scr'];
        assert.deepEqual([...paths].sort(pathOrder),
            ['top/B.scr', 'top/a/b.scr', 'top/a/z/y.scr', 'top/a.scr', 'top/b/x.scr', 'top/b.scr', 'top/e.scr', 'top/é.scr']);
    });
});
