# Run as a script (cmake -P) at build time: writes OUTPUT, a C++ source that
# puts the bytes of FILE into read-only data as SYMBOL, with SYMBOL_end right
# after the last byte. The bytes' digest is part of the source, so that a
# compiler cache sees new bytes as a new source.
file(SHA256 "${FILE}" digest)
file(WRITE "${OUTPUT}.new" "// Generated: the bytes of ${FILE}.
[[gnu::used]] static const char kDigest[] = \"${digest}\";
__asm__(\".section .rodata.${SYMBOL},\\\"a\\\",@progbits\\n\"
        \".balign 16\\n\"
        \".globl ${SYMBOL}\\n.hidden ${SYMBOL}\\n${SYMBOL}:\\n\"
        \".incbin \\\"${FILE}\\\"\\n\"
        \".globl ${SYMBOL}_end\\n.hidden ${SYMBOL}_end\\n${SYMBOL}_end:\\n\"
        \".byte 0\\n\"
        \".previous\\n\");
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
