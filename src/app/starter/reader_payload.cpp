// The Qt reader's shared object, compressed (tomel-seal --pack), as bytes of
// the starter's image: the build names the file in TOMEL_READER_PAYLOAD. It
// lies in the image, so the self-check's CRC covers it, and in memory, so the
// starter can load the reader even when its file cannot be read.
#ifndef TOMEL_READER_PAYLOAD
#error "TOMEL_READER_PAYLOAD must name the packed reader"
#endif

asm(".section .rodata.tomel_reader_payload,\"a\",@progbits\n"
    ".balign 16\n"
    ".globl tomel_reader_payload\n"
    ".hidden tomel_reader_payload\n"
    ".type tomel_reader_payload, @object\n"
    "tomel_reader_payload:\n"
    ".incbin \"" TOMEL_READER_PAYLOAD "\"\n"
    ".globl tomel_reader_payload_end\n"
    ".hidden tomel_reader_payload_end\n"
    "tomel_reader_payload_end:\n"
    ".byte 0\n"
    ".previous\n");
