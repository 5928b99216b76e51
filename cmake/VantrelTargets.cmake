# Helpers shared by the module and test folders.
#
# Libraries pick up every .cpp file of their folder, so a new type only needs
# its .h/.cpp pair. Each test file <Name>Test.cpp becomes its own executable,
# so one unfinished test does not stop the others from building. Test folders
# mirror the source folders (tests/CalendarCore/Time/... for src/CalendarCore/Time/...);
# shared fixtures live in tests/support/.

function(vantrel_module_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# vantrel_add_test_folder(<folder> LIBS <libs...> [ENV <VAR=value...>] [DEPENDS <targets...>]
#                         [DEFINES <NAME=value...>] [EXCLUDE <file-name prefix>])
function(vantrel_add_test_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS;ENV;DEPENDS;DEFINES;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*Test.cpp")
  if(ARG_EXCLUDE)
    list(FILTER _tests EXCLUDE REGEX "/${ARG_EXCLUDE}[^/]*$")
  endif()
  file(GLOB _support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp")
  foreach(_t IN LISTS _tests)
    get_filename_component(_name "${_t}" NAME_WE)
    add_executable(${_name} "${_t}" ${_support})
    target_include_directories(${_name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${_name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${_name} PRIVATE ${ARG_DEFINES})
    if(ARG_DEPENDS)
      add_dependencies(${_name} ${ARG_DEPENDS})
    endif()
    # Without variables, ENVIRONMENT would take LABELS as its value.
    set(_properties LABELS "${folder}")
    if(ARG_ENV)
      list(APPEND _properties ENVIRONMENT "${ARG_ENV}")
    endif()
    gtest_discover_tests(${_name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ${_properties})
  endforeach()
endfunction()
