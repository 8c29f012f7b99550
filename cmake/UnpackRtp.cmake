# cmake -DARCHIVE=rtp.tar.gz -DDESTINATION=dir -DSTAGING=dir -DSTAMP=file -P UnpackRtp.cmake
# Makes the archive's one top folder DESTINATION, replacing what an earlier
# archive left there. It is unpacked aside first, so a failure leaves no half
# RTP behind, and it must carry its licence and credits, which ship with it.
file(REMOVE_RECURSE ${STAGING})
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${STAGING})
file(GLOB top LIST_DIRECTORIES true ${STAGING}/*)
list(LENGTH top count)
if(NOT count EQUAL 1 OR NOT IS_DIRECTORY "${top}")
  message(FATAL_ERROR "${ARCHIVE} does not hold exactly one folder, the RTP")
endif()
foreach(notice COPYING AUTHORS.md)
  if(NOT EXISTS ${top}/${notice})
    message(FATAL_ERROR "${ARCHIVE} has no ${notice}: the RTP ships only with its licence and credits")
  endif()
endforeach()
file(REMOVE_RECURSE ${DESTINATION})
get_filename_component(parent ${DESTINATION} DIRECTORY)
file(MAKE_DIRECTORY ${parent})
file(RENAME ${top} ${DESTINATION})
file(REMOVE_RECURSE ${STAGING})
file(TOUCH ${STAMP})
