// Tapes and snapshots for the page's test, written from the formats' public
// descriptions field by field (not from the page's reader): .tap, .tzx and
// .pzx blocks, .sna 48K and 128K, .z80 versions 1 to 3, .szx with its
// chunks.
import {deflateSync} from 'node:zlib';

const word = (value) => Buffer.from([value & 0xff, value >> 8 & 0xff]);
const three = (value) => Buffer.from([value & 0xff, value >> 8 & 0xff, value >> 16 & 0xff]);
const dword = (value) => {
    const bytes = Buffer.alloc(4);
    bytes.writeUInt32LE(value);
    return bytes;
};
export const pageSize = 16384;

// ---- Tapes -------------------------------------------------------------

// The bytes of a tape block: the flag, the data, and the exclusive or of
// both (broken on purpose when `badChecksum`).
export function tapeBlock(flag, data, {badChecksum = false} = {}) {
    let sum = flag;
    for (const byte of data)
        sum ^= byte;
    return Buffer.concat([Buffer.from([flag]), data, Buffer.from([(sum ^ (badChecksum ? 1 : 0)) & 0xff])]);
}
// A header block's bytes for CODE (type 3): the type, the name padded to
// 10 characters, the data's length, the start address, 32768.
export function headerBlock(name, length = 6912, start = 16384) {
    const data = Buffer.concat([Buffer.from([3]), Buffer.from(name.padEnd(10, ' ').slice(0, 10), 'latin1'),
        word(length), word(start), word(32768)]);
    return tapeBlock(0, data);
}
// A .tap file: each block behind its 2-byte length.
export const tap = (blocks) => Buffer.concat(blocks.flatMap((block) => [word(block.length), block]));

// .tzx blocks, each its ID and its body.
export const tzxBlocks = {
    standard: (block) => Buffer.concat([Buffer.from([0x10]), word(1000), word(block.length), block]),
    turbo: (block) => Buffer.concat([Buffer.from([0x11]), word(2168), word(667), word(735), word(855), word(1710),
        word(3223), Buffer.from([8]), word(1000), three(block.length), block]),
    pureData: (block) => Buffer.concat([Buffer.from([0x14]), word(855), word(1710), Buffer.from([8]), word(1000),
        three(block.length), block]),
    pureTone: () => Buffer.concat([Buffer.from([0x12]), word(2168), word(3223)]),
    pulses: (pulses) => Buffer.concat([Buffer.from([0x13, pulses.length]), ...pulses.map(word)]),
    pause: (ms) => Buffer.concat([Buffer.from([0x20]), word(ms)]),
    text: (text) => Buffer.concat([Buffer.from([0x30, text.length]), Buffer.from(text, 'latin1')]),
    groupStart: (name) => Buffer.concat([Buffer.from([0x21, name.length]), Buffer.from(name, 'latin1')]),
    groupEnd: () => Buffer.from([0x22]),
    archiveInfo: (title) => {
        const body = Buffer.concat([Buffer.from([1, 0x00, title.length]), Buffer.from(title, 'latin1')]);
        return Buffer.concat([Buffer.from([0x32]), word(body.length), body]);
    },
    // TZX 1.20's deprecated kinds: 0x16 and 0x17 (C64 data) a 4-byte
    // length of what follows; 0x34 (emulation info) 8 bytes: flags (2),
    // screen refresh delay, interrupt frequency (2), 3 reserved; 0x40
    // (snapshot) its type (0 .z80, 1 .sna), a 3-byte length, the snapshot.
    c64: (id, body) => Buffer.concat([Buffer.from([id]), dword(body.length), body]),
    emulationInfo: () => Buffer.concat([Buffer.from([0x34]), word(2), Buffer.from([1]), word(50), Buffer.from([0, 0, 0])]),
    snapshot: (type, body) => Buffer.concat([Buffer.from([0x40, type]), three(body.length), body]),
    unknown: (id) => Buffer.from([id, 0, 0, 0, 0]),
};
export const tzx = (blocks) => Buffer.concat([Buffer.from('ZXTape!\x1a', 'latin1'), Buffer.from([1, 20]), ...blocks]);

// .pzx blocks, each a 4-letter tag, a 4-byte length of its body, the body
// (every number little endian). DATA: the count of bits (bit 31 the first
// pulse's level, here low), a tail pulse, the pulses of a 0 and of a 1 bit
// (p0, p1) and their durations, then the bits, the first in the top bit of
// the first byte: a .tap block's bytes, whole.
const pzxBlock = (tag, body) => Buffer.concat([Buffer.from(tag, 'latin1'), dword(body.length), body]);
export const pzxBlocks = {
    header: (text = '') => pzxBlock('PZXT', Buffer.concat([Buffer.from([1, 0]), Buffer.from(text, 'latin1')])),
    // A pilot tone of `count` pulses of 2168 T states, then the two syncs.
    pulses: (count = 3223) => pzxBlock('PULS', Buffer.concat([word(0x8000 | count), word(2168), word(667), word(735)])),
    data: (block) => pzxBlock('DATA', Buffer.concat([dword(block.length * 8), word(945), Buffer.from([2, 2]),
        word(855), word(855), word(1710), word(1710), block])),
    pause: (duration) => pzxBlock('PAUS', dword(duration)),
    browse: (text) => pzxBlock('BRWS', Buffer.from(text, 'latin1')),
};
export const pzx = (blocks) => Buffer.concat([pzxBlocks.header('tavo test'), ...blocks]);

// ---- Snapshots ---------------------------------------------------------

// The 27-byte .sna header: registers; only the interrupt mode (byte 25) and
// the stack pointer (23, 24) are given values a machine would hold.
function snaHeader() {
    const header = Buffer.alloc(27);
    header.writeUInt16LE(0xff00, 23);
    header[25] = 1;
    return header;
}
// 48K: the header, then the RAM from 16384 (`ram`, 49,152 bytes).
export const sna48 = (ram) => Buffer.concat([snaHeader(), ram]);
// 128K: the header, banks 5, 2 and the one paged in (port & 7), the PC,
// the port 0x7FFD value, the TR-DOS byte, then the other banks in order.
export function sna128(banks, port) {
    const paged = port & 7;
    const rest = [0, 1, 2, 3, 4, 5, 6, 7].filter((bank) => bank !== 2 && bank !== 5 && bank !== paged);
    return Buffer.concat([snaHeader(), banks[5], banks[2], banks[paged], word(0x8000), Buffer.from([port, 0]),
        ...rest.map((bank) => banks[bank])]);
}

// The .z80 packing: a run of 5 or more equal bytes, or of 2 or more 0xED,
// as ED ED count byte; a single ED's next byte is never the start of a run.
export function z80Pack(bytes) {
    const out = [];
    for (let i = 0; i < bytes.length;) {
        let run = 1;
        while (i + run < bytes.length && bytes[i + run] === bytes[i] && run < 255)
            ++run;
        if (run >= 5 || (bytes[i] === 0xed && run >= 2)) {
            out.push(0xed, 0xed, run, bytes[i]);
            i += run;
        } else if (bytes[i] === 0xed) {
            out.push(0xed);
            if (i + 1 < bytes.length)
                out.push(bytes[i + 1]);
            i += 2;
        } else {
            out.push(bytes[i]);
            ++i;
        }
    }
    return Buffer.from(out);
}
// Version 1: the 30-byte header (PC not 0; bit 5 of byte 12 for packed),
// the 48K, packed with the end marker 00 ED ED 00, or not.
export function z80v1(ram, {packed}) {
    const header = Buffer.alloc(30);
    header.writeUInt16LE(0x8000, 6);    // PC
    header.writeUInt16LE(0xff00, 8);    // SP
    header[12] = packed ? 0x20 : 0x00;  // bit 5: packed
    header[29] = 1;                     // interrupt mode 1
    return Buffer.concat([header, packed ? Buffer.concat([z80Pack(ram), Buffer.from([0, 0xed, 0xed, 0])]) : ram]);
}
// Versions 2 and 3: the header with PC 0, the extended header's length (23
// in version 2, 54 in version 3), the extended header (PC at 32, the
// hardware mode at 34, port 0x7FFD at 35), then each page: its length
// (0xFFFF: 16,384 bytes not packed), its number (RAM bank + 3), its bytes.
// The hardware modes 3 to 6 mean other machines in version 2 (3: 128K)
// than in version 3 (3: 48K with an M.G.T. interface).
function z80Paged(extendedLength, pages, {mode, port = 0, packed}) {
    const header = Buffer.alloc(30);
    header.writeUInt16LE(0xff00, 8);
    header[29] = 1;
    const extended = Buffer.alloc(2 + extendedLength);
    extended.writeUInt16LE(extendedLength, 0);
    extended.writeUInt16LE(0x8000, 2);
    extended[4] = mode;
    extended[5] = port;
    const blocks = Object.entries(pages).map(([number, bytes]) => {
        const data = packed ? z80Pack(bytes) : bytes;
        return Buffer.concat([word(packed ? data.length : 0xffff), Buffer.from([Number(number)]), data]);
    });
    return Buffer.concat([header, extended, ...blocks]);
}
export const z80v2 = (pages, options) => z80Paged(23, pages, options);
export const z80v3 = (pages, options) => z80Paged(54, pages, options);

// .szx: "ZXST", version 1.4, the machine, flags; then chunks, each a
// 4-character ID, a 4-byte length and the body. SPCR: border, port 0x7FFD,
// port 0x1FFD, port 0xFE, 4 reserved bytes. RAMP: flags (bit 0: zlib-packed),
// the page number, the bytes.
export function szx(machine, pages, {port = 0, packed, replace = {}}) {
    const chunk = (id, body) => Buffer.concat([Buffer.from(id, 'latin1'), dword(body.length), body]);
    const chunks = [chunk('CRTR', Buffer.concat([Buffer.from('tavo test'.padEnd(32, '\0'), 'latin1'), word(1), word(0)])),
        chunk('SPCR', Buffer.from([7, port, 0, 0, 0, 0, 0, 0]))];
    for (const [number, bytes] of Object.entries(pages)) {
        const data = replace[number] ?? (packed ? deflateSync(bytes) : bytes);
        chunks.push(chunk('RAMP', Buffer.concat([word(packed ? 1 : 0), Buffer.from([Number(number)]), data])));
    }
    return Buffer.concat([Buffer.from('ZXST', 'latin1'), Buffer.from([1, 4, machine, 0]), ...chunks]);
}
