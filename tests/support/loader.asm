; A loader of the tests' own (tests/load_test.cpp): it reads a turbo block
; with an edge loop of its own, unlike the ROM's, and unpacks the screen it
; holds. The block: a pilot of long pulses, two short sync pulses, then the
; bytes, most significant bit first, each bit two pulses, short (0) or long
; (1), with no flag byte nor checksum. The packing: ED, a count (1 to 255)
; and a byte stand for the byte that many times; any other byte for itself.
; Assembled with Debian's pasmo: pasmo loader.asm loader.bin; the bytes are
; in loader.h.
buffer  equ 0x9000

        org 32768
start:  ld a, (wait)            ; first, when asked, wait for a key as a
        and a                   ; game's "press any key" does: the ROM's
        jr z, go                ; interrupt scans the keyboard and sets
        res 5, (iy+1)           ; bit 5 of FLAGS (IY+1) for a new key
key:    ei
        halt
        bit 5, (iy+1)
        jr z, key
go:     di
        ld c, 0                 ; the level last seen, in bit 6
pilot:  ld b, 0
        call edge
        jr nc, pilot            ; no edge for a while: wait on
        ld a, b
        cp 20
        jr nc, pilot            ; a long pulse: still the pilot
        ld b, 0                 ; that was the first sync pulse; the second
        call edge
        ld ix, buffer
        ld de, (length)
bytes:  ld l, 1                 ; a marker bit, shifted out after 8 bits
bits:   ld b, 0
        call edge
        call edge
        ld a, b
        cp 40                   ; carry: a short bit, 0
        ccf
        rl l
        jr nc, bits
        ld (ix+0), l
        inc ix
        dec de
        ld a, d
        or e
        jr nz, bytes
        ld hl, buffer           ; unpack to the screen
        ld de, 16384
unpack: ld a, (hl)
        inc hl
        cp 0xED
        jr nz, single
        ld b, (hl)
        inc hl
        ld a, (hl)
        inc hl
repeat: ld (de), a
        inc de
        djnz repeat
        jr next
single: ld (de), a
        inc de
next:   ld a, d
        cp 0x5B
        jr nz, unpack
        ei                      ; and stay, as a game's loader goes on to load
stay:   halt
        jr stay

; Waits for the tape's level to change, counting in B; carry set when it
; did, clear when B ran out first.
edge:   inc b
        jr z, timeout
        in a, (0xFE)
        xor c
        and 0x40
        jr z, edge
        ld a, c
        xor 0x40
        ld c, a
        scf
        ret
timeout:
        and a
        ret

wait:   db 0                    ; not 0: wait for a key first
length: dw 0                    ; the packed length
                                ; (the test sets these last three bytes)
