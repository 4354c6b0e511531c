# uint32_t callWithMisalignedStack(const void* fn, uint32_t misalign, uint32_t argc, const uint32_t* argv)
# cdecl; fn is __stdcall and pops its own arguments. The stack is restored from ebp.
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
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    leal -12(%ebp), %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
