; COPYFILE SOURCE TARGET: copies a file through DOS's own calls (open, read,
; create, write, close), so TARGET holds the bytes a DOS program sees in
; SOURCE.
        org 100h
        call parse_args
        mov cx, 2
        call need_args
        mov dx, [args]
        mov ax, 3D00h           ; open, read only
        int 21h
        mov dx, msg_open
        jc fail_dos
        mov [source], ax
        mov dx, [args+2]
        mov ah, 3Ch             ; create (or truncate)
        xor cx, cx
        int 21h
        mov dx, msg_create
        jc fail_dos
        mov [target], ax
.copy:  mov ah, 3Fh
        mov bx, [source]
        mov cx, BUFFER_SIZE
        mov dx, buffer
        int 21h
        mov dx, msg_read
        jc fail_dos
        test ax, ax
        jz .done
        mov cx, ax
        mov ah, 40h
        mov bx, [target]
        mov dx, buffer
        int 21h
        mov dx, msg_write
        jc fail_dos
        cmp ax, cx
        jne fail                ; a short write: the disk is full
        jmp .copy
.done:  mov ah, 3Eh              ; SOURCE is closed before TARGET is complete, so
        mov bx, [source]        ; a host that waits for TARGET finds SOURCE free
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
usage      db 'usage: COPYFILE SOURCE TARGET$'
msg_open   db 'COPYFILE: open source$'
msg_create db 'COPYFILE: create target$'
msg_read   db 'COPYFILE: read$'
msg_write  db 'COPYFILE: write$'
msg_close  db 'COPYFILE: close target$'

section .bss
source   resw 1
target   resw 1
buffer   resb BUFFER_SIZE
