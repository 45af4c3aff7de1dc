; WAITGO FLAG: returns when the host sets FLAG (its first byte becomes '1'),
; so a batch can let the host act between two DOS programs.
        org 100h
        call parse_args
        mov cx, 1
        call need_args
        mov si, [args]
        call wait_for_go
        mov dx, msg_timeout
        jc fail
        mov ax, 4C00h
        int 21h

%include "dos.inc"

usage       db 'usage: WAITGO FLAG$'
msg_timeout db 'WAITGO: the go flag was not set in time$'
