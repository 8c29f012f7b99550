# cmake -DINPUT=text.js -DOUTPUT=text.cpp -DHEADER=dir/Name.h -DNAMESPACE=ns -DNAME=kName
#       -P EmbedText.cmake
# Writes a C++ source defining `const char* const NAMESPACE::NAME` as INPUT's
# text. Every byte is written as an escape, so nothing the text holds can end
# the string early. The file's own last line break is not part of the text.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "0a$" "" hex "${hex}")
string(REPEAT ".." 32 line)
string(REGEX REPLACE "(${line})" "\\1\"\n    \"" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" text "${hex}")

file(WRITE ${OUTPUT}.tmp
"// Made by cmake/EmbedText.cmake from ${INPUT}: edit that file instead.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

const char* const ${NAME} =
    \"${text}\";

} // namespace ${NAMESPACE}
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
