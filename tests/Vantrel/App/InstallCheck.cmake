# Installs the build into a fresh prefix and checks that the programs (the
# command and the application and event dump programs it starts), the desktop
# entry and the icon are in place, that the installed command starts the
# installed application and event dump program and that the entry is valid.
# Run with -DBUILD=<build dir> -DPREFIX=<empty dir> -DVALIDATE=<desktop-file-validate>.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" --component Unspecified
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file bin/vantrel libexec/vantrel/vantrel-app libexec/vantrel/vantrel-dump share/applications/vantrel.desktop
             share/icons/hicolor/scalable/apps/vantrel.svg)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Without a display the application says so in its one line; the command
# would say that it cannot find the application.
file(MAKE_DIRECTORY "${PREFIX}/run")
file(CHMOD "${PREFIX}/run" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "HOME=${PREFIX}" "XDG_RUNTIME_DIR=${PREFIX}/run"
                        "XDG_CONFIG_HOME=${PREFIX}/config" "XDG_CACHE_HOME=${PREFIX}/cache" "${PREFIX}/bin/vantrel"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT err MATCHES "no graphical session found")
  message(FATAL_ERROR "the installed vantrel did not start the installed application: ${status} ${err}")
endif()
# The dump, with no calendar service to reach, reports that it has no access;
# the command would say that it cannot find the dump program.
execute_process(COMMAND env "DBUS_SESSION_BUS_ADDRESS=unix:path=${PREFIX}/no-bus" "HOME=${PREFIX}"
                        "XDG_RUNTIME_DIR=${PREFIX}/run" "XDG_CONFIG_HOME=${PREFIX}/config"
                        "XDG_CACHE_HOME=${PREFIX}/cache" "${PREFIX}/bin/vantrel" --dump-events 1
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT out MATCHES "^events: calendar service not available\n")
  message(FATAL_ERROR "the installed vantrel did not start the installed event dump program: ${status} ${out} ${err}")
endif()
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
