// The page's rules that need no browser: what kind a file is by its name,
// how a name is shown, the names of the files saved (links and the .zip),
// the entries a tape or snapshot gives, the bookkeeping of converting
// again, the status line, path order and walking a dropped folder.
// page.js does the rest with the document, in the order schedule.mjs
// gives; test/model.test.mjs tests this module under `node --test`.

// ---- Entries ---------------------------------------------------------------

// What an entry is at any moment: one of these, and nothing else says it.
export const State = Object.freeze({
    reading: 'reading',       // its file is being read
    opening: 'opening',       // a tape or snapshot, read, its screens not yet found
    placing: 'placing',       // found in a tape or snapshot, not yet on the page
    converted: 'converted',   // converted under the switches: it has a BMP
    failed: 'failed',         // converted under the switches: the program makes no file of it
    fault: 'fault',           // nothing to convert: a damaged part of a file, a folder not read
});

// What the page shows as an entry's data-state: one of reading, converted,
// failed, none.
export function shownState(state) {
    if (state === State.converted || state === State.failed)
        return state;
    return state === State.fault ? 'none' : 'reading';
}

// Waiting for its first conversion: neither converted again nor counted as done.
export const waiting = (state) => state === State.reading || state === State.opening || state === State.placing;

// ---- Kinds and names ---------------------------------------------------------

// The endings of the kinds of file read for the screens inside, from the
// core's kinds() (".sna .z80 ..."): a kind is its place in this list.
export function parseKinds(text) {
    const endings = text.split(' ').filter((ending) => ending.length > 0);
    if (endings.length === 0 || endings.some((ending) => !/^\.[a-z0-9]+$/.test(ending)))
        throw new Error(`the core's kinds are not a list of endings: "${text}"`);
    return endings;
}

// The kind of a file by its name's ending, in any ASCII case; -1 for a
// screen file.
export function kindOf(name, endings) {
    const dot = name.lastIndexOf('.');
    if (dot < 0)
        return -1;
    const ending = name.slice(dot).replace(/[A-Z]/g, (letter) => letter.toLowerCase());
    return endings.indexOf(ending);
}

// The name of a screen's download without its ending: the file's own name
// for a file of one screen, NAME.1, NAME.2, ... for one of several. It is
// also the name the program is given to make the same file, and the name
// tavo-screens writes the screen under (the page's test compares them).
export const downloadStem = (fileName, screen, screens) => (screens > 1 ? `${fileName}.${screen}` : fileName);

// ---- Names -------------------------------------------------------------------

// What the page shows of a name (a heading, a picture's alt text, a folder
// that could not be read): the name itself, with each control and format
// character (Unicode's Cc and Cf: the bidirectional controls such as U+202E,
// which would show "gpj.scr" as "rcs.jpg", and the zero-width ones) written
// out as [U+202E], so that no name shows other than it is.
const invisible = /[\p{Cc}\p{Cf}]/gu;
export const shownName = (name) =>
    name.replace(invisible, (character) => `[U+${character.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}]`);

// One rule for the name of a file the page saves, its BMP and PNG links and
// buttons (their words and the name the browser saves) and each file in the
// .zip alike: the one a browser applies to the name of a single download
// (web/README.md, "Names of the files saved"), so that what a link says is
// what the browser saves:
//   - slashes and backslashes (folders), the characters : * ? " < > |, and
//     control and format characters (Cc and Cf) become `_`;
//   - leading dots go;
//   - a leading space or tilde becomes `_` (a name always ends in its
//     ending, so none ends in a space);
//   - a name longer than 255 bytes of UTF-8 is shortened before its ending,
//     the same in a link and in the .zip;
//   - a name that is another's when both are lower-cased and composed
//     (NFC) is that name again, as Windows and macOS see it, and gets a
//     number: NAME (2).bmp, NAME (3).bmp, ..., counted for each name on
//     its own.
const replaced = /[\\/:*?"<>|\p{Cc}\p{Cf}]/gu;
const longestName = 255;

// The bytes of a text in UTF-8, as TextEncoder writes it (a lone surrogate
// as U+FFFD, 3 bytes), counted without writing it: the names of a tape's
// thousands of screens are given at once.
export function utf8Length(text) {
    let bytes = 0;
    for (let i = 0; i < text.length; ++i) {
        const unit = text.charCodeAt(i);
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xFC00) === 0xDC00) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

export function zipName(stem, ending) {
    let name = stem.replace(replaced, '_').replace(/^\.+/, '');
    name = name.replace(/^[\s~]/u, '_');
    if (name.length === 0)
        name = '_';
    const endingBytes = utf8Length(ending);
    let bytes = utf8Length(name);
    if (bytes + endingBytes > longestName) {
        const characters = [...name];
        while (characters.length > 1 && bytes + endingBytes > longestName)
            bytes -= utf8Length(characters.pop());
        name = characters.join('');
    }
    return name + ending;
}

// The names already given in one list (or .zip): `give` returns the name of
// the next file whose download stem is `stem`, never one given before.
export function zipNames(ending = '.bmp') {
    const given = new Set();
    const key = (name) => name.normalize('NFC').toLowerCase();
    return {
        give(stem) {
            let name = zipName(stem, ending);
            for (let copy = 2; given.has(key(name)); ++copy)
                name = zipName(stem, ` (${copy})${ending}`);
            given.add(key(name));
            return name;
        },
    };
}

// ---- Tapes and snapshots -----------------------------------------------------

// The entries of one tape or snapshot, from what the core found in it in
// file order: each thing {screen: true, origin} or {screen: false, fault,
// block}. A screen gets its number among the screens, its heading (under
// the folders the file lies in, `path`) and its download stem; a fault its
// heading and words.
export function entriesOfFile(fileName, found, path = '') {
    const screens = found.filter((thing) => thing.screen).length;
    let number = 0;
    return found.map((thing) => {
        if (!thing.screen)
            return {screen: 0, heading: `${path}${fileName}${thing.block ? `, block ${thing.block}` : ''}`, fault: thing.fault};
        ++number;
        return {
            screen: number,
            heading: `${path}${fileName}${screens > 1 ? `, screen ${number} of ${screens}` : ''}`,
            stem: downloadStem(fileName, number, screens),
            origin: thing.origin,
        };
    });
}

// Converting again after a switch changed goes through the entries from
// `again` on. When the entry at `index` gives way to `added` entries, the
// entries after it move: `again` moves with them, so that every entry that
// was still to be converted again still is, and none is done twice.
export function againAfterSplice(again, index, added) {
    if (again === Infinity || index >= again)
        return again;
    return again + added - 1;
}

// How a list part of more than `size` entries is cut: the counts of the
// parts, in order, each at most `size`.
export function cutParts(count, size) {
    const parts = [];
    for (let left = count; left > 0; left -= size)
        parts.push(Math.min(size, left));
    return parts;
}

// ---- The status line -----------------------------------------------------------

const counted = (count, one, many) => `${count} ${count === 1 ? one : many}`;

// The status line, from the counts of the entries by state.
export function statusText({files, entries, converted, waiting: left, again}) {
    if (entries === 0)
        return 'No screens yet.';
    const failed = entries - left - converted;
    const parts = [`${converted} converted`];
    if (failed > 0)
        parts.push(`${failed} not converted`);
    if (left > 0)
        parts.push(`${left} being read`);
    else if (again > 0)
        parts.push(`${again} being converted again`);
    return `${counted(files, 'file', 'files')}: ${parts.join(', ')}.`;
}

// ---- Folders -----------------------------------------------------------------

// Path order: folder by folder from the top, each folder's names in the
// order of their code points (a folder's files before the next name's).
// Paths are "a/b/c" strings.
export function pathOrder(a, b) {
    const left = a.split('/');
    const right = b.split('/');
    for (let i = 0; i < Math.min(left.length, right.length); ++i)
        if (left[i] !== right[i])
            return left[i] < right[i] ? -1 : 1;
    return left.length - right.length;
}

// A dropped folder, in one shape whichever way the browser gives it:
// {name, list()}, list() the folder's files and folders, each {name,
// folder} or {name, file()} (file() a promise of the File).
//
// Through a FileSystemDirectoryHandle (DataTransferItem's
// getAsFileSystemHandle()), which Chromium gives a page opened from file://
// as well as one served.
export function handleFolder(handle) {
    return {
        name: handle.name,
        async list() {
            const inside = [];
            for await (const item of handle.values())
                inside.push(item.kind === 'directory' ? {name: item.name, folder: handleFolder(item)} : {name: item.name, file: () => item.getFile()});
            return inside;
        },
    };
}
// Through a FileSystemDirectoryEntry (webkitGetAsEntry()): its reader
// gives the folder's entries a batch at a time, until it gives none.
// Chromium's fails in a page opened from file://.
export function entryFolder(entry) {
    return {
        name: entry.name,
        async list() {
            const reader = entry.createReader();
            const inside = [];
            for (;;) {
                const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
                if (batch.length === 0)
                    break;
                inside.push(...batch);
            }
            return inside.filter((item) => item.isDirectory || item.isFile).map((item) => (item.isDirectory
                ? {name: item.name, folder: entryFolder(item)}
                : {name: item.name, file: () => new Promise((resolve, reject) => item.file(resolve, reject))}));
        },
    };
}

// Everything inside a dropped folder, in path order, handed on as it is
// found: found(files, unread) with the files {file, path} (path: the
// folders from the dropped one down, "a/b/"), a few at first and more at a
// time after (the first show at once), and each folder or file that could
// not be read, {path, error} (a folder's path ends in "/"). A folder's
// files are all asked for at once: one at a time, each waits on the last.
export async function readFolder(folder, found) {
    let batch = 8;
    const visit = async (current, path) => {
        let inside;
        try {
            inside = await current.list();
        } catch (error) {
            found([], [{path, error: error?.message || String(error)}]);
            return;
        }
        inside.sort((a, b) => pathOrder(a.name, b.name));
        const asked = inside.map((item) => item.file?.().then((file) => ({file}), (error) => ({error})));
        let files = [];
        const handOn = () => {
            if (files.length > 0)
                found(files, []);
            files = [];
        };
        for (const [i, item] of inside.entries()) {
            if (item.folder) {
                handOn();
                await visit(item.folder, `${path}${item.name}/`);
                continue;
            }
            const got = await asked[i];
            if (got.error !== undefined) {
                handOn();
                found([], [{path: `${path}${item.name}`, error: got.error?.message || String(got.error)}]);
                continue;
            }
            files.push({file: got.file, path});
            if (files.length >= batch) {
                handOn();
                batch = Math.min(256, batch * 2);
            }
        }
        handOn();
    };
    await visit(folder, `${folder.name}/`);
}
