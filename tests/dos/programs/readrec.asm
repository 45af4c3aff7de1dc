; READREC FILE OFFSET LENGTH TARGET: reads LENGTH bytes of FILE from byte
; OFFSET (decimal numbers) as the game reads a record (open, seek, read,
; close) and writes them to TARGET. Fewer bytes than asked is a failure.
        org 100h
        call parse_args
        mov cx, 4
        call need_args
        mov si, [args+2]
        call parse_number
        mov [offset], eax
        mov si, [args+4]
        call parse_number
        mov [left], eax
        mov dx, [args]
        mov ax, 3D00h           ; open, read only
        int 21h
        mov dx, msg_open
        jc fail_dos
        mov [source], ax
        mov bx, ax
        mov ax, 4200h           ; seek from the start to CX:DX
        mov dx, [offset]
        mov cx, [offset+2]
        int 21h
        mov dx, msg_seek
        jc fail_dos
        mov dx, [args+6]
        mov ah, 3Ch             ; create (or truncate)
        xor cx, cx
        int 21h
        mov dx, msg_create
        jc fail_dos
        mov [target], ax
.copy:  mov ecx, [left]
        jecxz .done
        cmp ecx, BUFFER_SIZE
        jbe .read
        mov cx, BUFFER_SIZE
.read:  mov ah, 3Fh
        mov bx, [source]
        mov dx, buffer
        int 21h
        mov dx, msg_read
        jc fail_dos
        mov dx, msg_short
        test ax, ax
        jz fail                 ; the file ends before the record does
        mov cx, ax
        movzx eax, ax
        sub [left], eax
        mov ah, 40h
        mov bx, [target]
        mov dx, buffer
        int 21h
        mov dx, msg_write
        jc fail_dos
        cmp ax, cx
        jne fail                ; a short write: the disk is full
        jmp .copy
.done:  mov ah, 3Eh              ; FILE is closed before TARGET is complete, so a
        mov bx, [source]        ; host that waits for TARGET finds FILE free
        int 21h
        mov ah, 3Eh
        mov bx, [target]
        int 21h
        mov dx, msg_close
        jc fail_dos
        mov ax, 4C00h
        int 21h

%include "dos.inc"

BUFFER_SIZE equ 8192
usage      db 'usage: READREC FILE OFFSET LENGTH TARGET$'
msg_open   db 'READREC: open file$'
msg_seek   db 'READREC: seek$'
msg_create db 'READREC: create target$'
msg_read   db 'READREC: read$'
msg_short  db 'READREC: the file ends inside the record$'
msg_write  db 'READREC: write$'
msg_close  db 'READREC: close target$'

section .bss
offset resd 1
left   resd 1
source resw 1
target resw 1
buffer resb BUFFER_SIZE
