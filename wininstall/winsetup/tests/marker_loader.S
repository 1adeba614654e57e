# A test stand-in for the boot manager on the backup diskette, booted by
# its boot sector in DOSBox.
        .code16
        .intel_syntax noprefix
        .text
        .globl _start
# Loaded at 1000:0000 with CS = DS = ES = 1000h and DL the boot drive:
# writes its own first sector (this code and the marker) to the last sector
# of a 1.44 MB diskette (cylinder 79, head 1, sector 18), then halts.
_start:
        mov [boot_drive], dl
        mov ax, 0x0301
        mov cx, 0x4F12
        mov dh, 1
        xor bx, bx
        int 0x13
        setc [write_failed]
        # Again, with the result of the first write in the sector.
        mov ax, 0x0301
        mov cx, 0x4F12
        mov dh, 1
        mov dl, [boot_drive]
        xor bx, bx
        int 0x13
stop:
        hlt
        jmp stop
        .org 64
marker:       .ascii "MRVLDR.SYS RAN"
boot_drive:   .byte 0xFF
write_failed: .byte 0xFF
        .org 512
