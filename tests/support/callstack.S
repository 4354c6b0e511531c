# uint32_t callWithMisalignedStack(const void* fn, uint32_t misalign, uint32_t argc, const uint32_t* argv,
#                                  uint32_t* argumentBytesPopped)
# cdecl. Returns what fn returned in eax and writes how many bytes of arguments fn
# popped (4 * argc for __stdcall, 0 for __cdecl). The stack is restored from ebp,
# so a callee of either convention returns here safely.
    .text
    .globl _callWithMisalignedStack
_callWithMisalignedStack:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 16(%ebp), %ecx          # argc
    movl 20(%ebp), %edx          # argv
    movl %esp, %eax
    subl $256, %eax
    andl $-16, %eax              # a 16-byte boundary well below the frame
    addl 12(%ebp), %eax          # + misalign
    leal (%eax,%ecx,4), %eax     # room for the arguments: esp = boundary + misalign after pushing
    movl %eax, %esp
    leal (,%ecx,4), %edi         # the arguments' bytes, kept in registers fn preserves
    movl %esp, %esi              # esp before the pushes, where a __stdcall fn leaves it
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl %esp, %ecx              # bytes popped = esp after the call - esp before the pushes
    subl %esi, %ecx              #   + the arguments' bytes
    addl %edi, %ecx
    movl 24(%ebp), %edx
    movl %ecx, (%edx)
    leal -12(%ebp), %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
