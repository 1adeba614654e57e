# Boot sector of the backup MBR diskette (FAT12), assembled as 16-bit code.
#
# The BIOS loads it at 0000:7C00 and jumps there with DL the boot drive.
# The setup program keeps the diskette's own parameter block (bytes 11 to
# 61) when it writes this sector, so the code reads the geometry from there.
# It finds "MRVLDR  SYS" in the root directory, loads the whole file,
# cluster by cluster along the FAT, at 1000:0000 and jumps there with
#   CS = DS = ES = 1000h, IP = 0, DL = the boot drive, SS:SP = 0000:7C00.
# Without the file it shows "Non-system disk, press any key..." and, after a
# key, gives the boot back to the BIOS (INT 19h).
#
# Memory while it runs: the FAT at 0000:8000, a root directory sector at
# 0000:7E00.
        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        jmp short start
        nop
        .ascii "MRVLDR00"
# Parameter block of a 1.44 MB diskette; the diskette's own replaces it.
bytes_per_sector:       .word 512
sectors_per_cluster:    .byte 1
reserved_sectors:       .word 1
fats:                   .byte 2
root_entries:           .word 224
total_sectors:          .word 2880
media:                  .byte 0xF0
sectors_per_fat:        .word 9
sectors_per_track:      .word 18
heads:                  .word 2
hidden_sectors:         .long 0
total_sectors_32:       .long 0
drive_number:           .byte 0
                        .byte 0
boot_signature:         .byte 0x29
volume_id:              .long 0
volume_label:           .ascii "NO NAME    "
file_system:            .ascii "FAT12   "

        .org 62
start:
        cli
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 0x7C00
        sti
        cld
        mov [drive], dl

        # root = reserved + fats * sectors_per_fat
        mov al, [fats]
        cbw
        mul word ptr [sectors_per_fat]
        add ax, [reserved_sectors]
        mov [root_lba], ax
        # root sectors = (entries * 32 + 511) / 512
        mov ax, [root_entries]
        mov cl, 5
        shl ax, cl
        add ax, 511
        mov cl, 9
        shr ax, cl
        mov [root_count], ax
        add ax, [root_lba]
        mov [data_lba], ax

        # The root directory, a sector at a time.
        mov ax, [root_lba]
next_root:
        cmp word ptr [root_count], 0
        je not_found
        dec word ptr [root_count]
        mov bx, 0x7E00
        push ax
        call read_sector
        pop ax
        inc ax
        mov di, 0x7E00
        mov dx, 16
next_entry:
        cmp byte ptr [di], 0
        je not_found
        mov si, offset file_name
        mov cx, 11
        push di
        repe cmpsb
        pop di
        je found
        add di, 32
        dec dx
        jnz next_entry
        jmp next_root

not_found:
        mov si, offset no_system
print:
        lodsb
        or al, al
        jz wait_key
        mov ah, 0x0E
        mov bx, 7
        int 0x10
        jmp print
wait_key:
        xor ax, ax
        int 0x16
        int 0x19

found:
        push word ptr [di + 26]         # first cluster
        # The FAT (first copy) at 0000:8000.
        mov ax, 0x0800
        mov es, ax
        xor bx, bx
        mov ax, [reserved_sectors]
        mov cx, [sectors_per_fat]
load_fat:
        push ax
        push cx
        call read_sector
        pop cx
        pop ax
        inc ax
        mov dx, es
        add dx, 0x20
        mov es, dx
        loop load_fat

        mov ax, 0x1000
        mov es, ax
        pop ax                          # cluster
next_cluster:
        cmp ax, 0xFF8
        jae loaded
        push ax
        sub ax, 2
        xor ch, ch
        mov cl, [sectors_per_cluster]
        mul cx
        add ax, [data_lba]
load_cluster:
        push ax
        push cx
        xor bx, bx
        call read_sector
        pop cx
        pop ax
        inc ax
        mov dx, es
        add dx, 0x20
        mov es, dx
        loop load_cluster
        pop ax
        # Next cluster: the 12 bits at 8000h + cluster * 3 / 2.
        mov si, ax
        shr si, 1
        add si, ax
        mov dx, [si + 0x8000]
        test al, 1
        jz even
        mov cl, 4
        shr dx, cl
even:
        and dx, 0x0FFF
        mov ax, dx
        jmp next_cluster

loaded:
        mov dl, [drive]
        mov ax, 0x1000
        mov ds, ax
        mov es, ax
        ljmp 0x1000, 0

# Reads sector AX (from 0) into ES:BX, three tries; a failure is the
# missing-file text.
read_sector:
        xor dx, dx
        div word ptr [sectors_per_track]
        inc dl
        mov cl, dl                      # sector
        xor dx, dx
        div word ptr [heads]
        mov dh, dl                      # head
        mov ch, al                      # cylinder, low bits
        shl ah, 1
        shl ah, 1
        shl ah, 1
        shl ah, 1
        shl ah, 1
        shl ah, 1
        or cl, ah
        mov dl, [drive]
        mov si, 3
retry:
        mov ax, 0x0201
        push cx
        push dx
        int 0x13
        pop dx
        pop cx
        jnc read_done
        xor ax, ax
        int 0x13
        dec si
        jnz retry
        add sp, 2                       # back to the caller's caller
        jmp not_found
read_done:
        ret

file_name:      .ascii "MRVLDR  SYS"
no_system:      .asciz "Non-system disk, press any key..."

drive:          .byte 0
root_lba:       .word 0
root_count:     .word 0
data_lba:       .word 0

        .org 510
        .byte 0x55, 0xAA
