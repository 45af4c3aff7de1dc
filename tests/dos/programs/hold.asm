; HOLD FILE FLAG: what the game does to a record file while a player is on
; line: opens FILE for reading and writing and keeps it open until the host
; sets FLAG, then writes its own 4 bytes at 200h and closes it.
        org 100h
        call parse_args
        mov cx, 2
        call need_args
        mov dx, [args]
        mov ax, 3D02h           ; open, read and write
        int 21h
        mov dx, msg_open
        jc fail_dos
        mov [file], ax
        mov si, [args+2]
        call wait_for_go
        jnc .write
        mov dx, msg_timeout     ; said, then the write goes ahead as it would
        mov ah, 9
        int 21h
        mov dx, crlf
        mov ah, 9
        int 21h
.write: mov ax, 4200h           ; seek from the start to 200h
        mov bx, [file]
        xor cx, cx
        mov dx, 200h
        int 21h
        mov dx, msg_seek
        jc fail_dos
        mov ah, 40h
        mov bx, [file]
        mov cx, 4
        mov dx, own_bytes
        int 21h
        mov dx, msg_write
        jc fail_dos
        cmp ax, 4
        jne fail
        mov ah, 3Eh
        mov bx, [file]
        int 21h
        mov dx, msg_close
        jc fail_dos
        mov ax, 4C00h
        int 21h

%include "dos.inc"

own_bytes   db 'HELD'           ; the tests look for these at 200h
usage       db 'usage: HOLD FILE FLAG$'
msg_open    db 'HOLD: open$'
msg_timeout db 'HOLD: the go flag was not set in time$'
msg_seek    db 'HOLD: seek$'
msg_write   db 'HOLD: write$'
msg_close   db 'HOLD: close$'

section .bss
file resw 1
