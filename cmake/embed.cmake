# Turns INPUT into a C++ source with the bytes as an array, so the page ships
# inside the executable and stays a reviewable HTML file in the tree.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from src/web/ui.html by cmake/embed.cmake; do not edit.\n#include <cstddef>\nnamespace ts {\nextern const unsigned char kPageHtml[] = {\n${bytes}0};\nextern const std::size_t kPageHtmlSize = ${size};\n}  // namespace ts\n")
