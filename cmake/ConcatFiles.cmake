# cmake -DOUTPUT=file -DINPUTS="a;b;c" -P ConcatFiles.cmake
# Joins script sources into one bundle, each starting on a line of its own.
file(WRITE ${OUTPUT}.tmp "")
foreach(input ${INPUTS})
  file(READ ${input} text)
  file(APPEND ${OUTPUT}.tmp "${text}\n")
endforeach()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
