# Installs the build into a fresh prefix and checks that the program, the
# desktop entry and the icon are in place and that the entry is valid.
# Run with -DBUILD=<build dir> -DPREFIX=<empty dir> -DVALIDATE=<desktop-file-validate>.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" --component Unspecified
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file bin/vantrel share/applications/vantrel.desktop share/icons/hicolor/scalable/apps/vantrel.svg)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/vantrel.desktop"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
file(STRINGS "${PREFIX}/share/applications/vantrel.desktop" mime REGEX "^MimeType=.*x-scheme-handler/vantrel;")
if(mime STREQUAL "")
  message(FATAL_ERROR "the desktop entry does not handle vantrel: URLs")
endif()
file(REMOVE_RECURSE "${PREFIX}")
