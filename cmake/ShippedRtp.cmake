# The free RTP (the shared pictures, music and sounds RPG_RT games expect,
# CC BY 4.0) ships in the app folder as Resources/rtp, with its licence
# (COPYING) and credits (AUTHORS.md) inside. Its archive is looked for where
# the real core's archives are: $VIVO_EASYRPG_DIR, else ../shared/easyrpg
# beside the clone, else /work/shared/easyrpg. Defines vivo_app_rtp when
# found.
set(VIVO_RTP_ARCHIVE_NAME rtp-993d88c.tar.gz)
set(VIVO_RTP_DIR ${VIVO_APP_DIR}/Resources/rtp)
set(VIVO_RTP_STAMP ${CMAKE_CURRENT_BINARY_DIR}/rtp.unpacked)

unset(VIVO_RTP_ARCHIVE)
foreach(folder "$ENV{VIVO_EASYRPG_DIR}" "${PROJECT_SOURCE_DIR}/../shared/easyrpg"
               /work/shared/easyrpg)
  if(folder AND EXISTS "${folder}/${VIVO_RTP_ARCHIVE_NAME}")
    get_filename_component(VIVO_RTP_ARCHIVE "${folder}/${VIVO_RTP_ARCHIVE_NAME}" REALPATH)
    break()
  endif()
endforeach()

if(VIVO_RTP_ARCHIVE)
  add_custom_command(OUTPUT ${VIVO_RTP_STAMP}
    COMMAND ${CMAKE_COMMAND} -DARCHIVE=${VIVO_RTP_ARCHIVE} -DDESTINATION=${VIVO_RTP_DIR}
      -DSTAGING=${CMAKE_CURRENT_BINARY_DIR}/rtp-unpacking -DSTAMP=${VIVO_RTP_STAMP}
      -P ${PROJECT_SOURCE_DIR}/cmake/UnpackRtp.cmake
    DEPENDS ${VIVO_RTP_ARCHIVE} ${PROJECT_SOURCE_DIR}/cmake/UnpackRtp.cmake
    COMMENT "Unpacking the RTP into the app folder's resources"
    VERBATIM)
  add_custom_target(vivo_app_rtp DEPENDS ${VIVO_RTP_STAMP})
else()
  # An RTP left by an earlier build would ship without the archive it came from.
  file(REMOVE_RECURSE ${VIVO_RTP_DIR} ${VIVO_RTP_STAMP})
  message(STATUS "No ${VIVO_RTP_ARCHIVE_NAME} in $VIVO_EASYRPG_DIR, ../shared/easyrpg or "
                 "/work/shared/easyrpg: the app ships without the RTP, and games that use it "
                 "show missing pictures")
endif()
