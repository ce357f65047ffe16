// The image's export directory: it names the module and exports nothing. It lies in
// its own .edata section, where the linker finds it for the export entry of the PE
// headers; written in assembly because only the assembler can store an address
// relative to the image base.
__asm__(".section .edata,\"dr\"\n"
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
