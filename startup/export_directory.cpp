// The image's export directory: it names the module and exports nothing. It lies in
// the read-only data; tools/export_entry points the PE headers' export entry at it
// after the link (the linker would do so only for a section of its own, a whole file
// alignment for 50 bytes). Written in assembly because only the assembler can store an
// address relative to the image base. tools/export_entry finds it by the name that
// directly follows it.
__asm__(".section .rdata$zexports,\"dr\"\n"
        ".globl _tarvikExportDirectory\n"
        "_tarvikExportDirectory:\n"
        "  .long 0, 0\n" // characteristics, time stamp
        "  .short 0, 0\n" // version
        "  .rva moduleName\n"
        "  .long 1\n" // ordinal base
        "  .long 0, 0\n" // no functions, no names
        "  .long 0, 0, 0\n" // and so no tables
        "moduleName:\n"
        "  .asciz \"PE32E.SFX\"\n"
        ".text\n");
