# Helpers shared by the module and test folders.
#
# Libraries pick up every .cpp file of their folder, so a new type only needs
# its .h/.cpp pair. Test folders mirror the source folders
# (tests/CalendarCore/Time/... for src/CalendarCore/Time/...); shared
# fixtures live in tests/support/: headers, and the in-memory doubles of the
# application's seams in a library of their own (VantrelTestDoubles).
#
# The test files <Name>Test.cpp of one area (tests/CalendarCore, tests/Vantrel,
# ...) are linked into one executable, <Area>Tests, instead of one program per
# file that each links the whole application: a build links a few programs,
# not a hundred and fifty. So file-local helpers of test files go into an
# anonymous namespace, and, since the files of a program also compile in
# batches, into a namespace of the file's own within it:
#     namespace vantrel {
#     namespace {
#     namespace VANTREL_TEST_FILE {
#     ... helpers and tests ...
#     } // namespace VANTREL_TEST_FILE
#     } // namespace
#     } // namespace vantrel
#
# ctest runs an area's program in a few processes, its shards (Google Test's
# GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX: shard i of n runs every n-th
# test), named after the program ("VantrelTests-3-of-9", labelled with the
# area). A process per test would cost more than most tests: the widget
# tests' program runs whole in about 28 s, and under AddressSanitizer each
# start (mapping the program, registering its globals, the leak check at
# exit) costs about a second of processor time. To find a
# test by name in ctest (-R Suite.Test), configure with
# -DVANTREL_TEST_SHARDS=OFF: each test is then listed and run on its own.
#
# A test file that registers a global test environment (a private bus with
# Evolution Data Server, say), which would otherwise be set up for every test
# of the area, gets an executable of its own, named after the file, and its
# tests run one per process: each starts on a fresh calendar service. (The
# Qt tests' application object is made for the files that ask for it only:
# see tests/support/QtTestApplication.h.) Run an area's program through ctest
# or with --gtest_filter: its files' tests were written to run apart.
option(VANTREL_TEST_SHARDS "Run an area's test program in a few processes (shards), not a process per test" ON)

function(vantrel_module_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# vantrel_add_test_folder(<folder> LIBS <libs...> [ENV <VAR=value...>] [DEPENDS <targets...>]
#                         [DEFINES <NAME=value...>] [EXCLUDE <file-name prefix>]
#                         [ONLY <file-name prefix>] [PROGRAM <name>]
#                         [SHARED_ENV <VAR=value...>] [PRECOMPILE <headers...>]
#                         [RESOURCE_LOCK <name>] [THREADED])
# RESOURCE_LOCK: the folder's tests run one at a time (each still beside
# tests of other folders). SHARED_ENV: more environment for the tests of the
# area's shared program only (not for those with a program of their own).
# ONLY: the folder's files whose names start so, and no others. PROGRAM: the
# name of the shared program (<folder>Tests by default), for a folder whose
# files are split between two calls. THREADED: only the files that start a
# thread of their own (std::thread, std::jthread, std::async).
function(vantrel_add_test_folder folder)
  cmake_parse_arguments(ARG "THREADED" "RESOURCE_LOCK;ONLY;PROGRAM" "LIBS;ENV;SHARED_ENV;DEPENDS;DEFINES;EXCLUDE;PRECOMPILE" ${ARGN})
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*Test.cpp")
  if(ARG_EXCLUDE)
    list(FILTER _tests EXCLUDE REGEX "/${ARG_EXCLUDE}[^/]*$")
  endif()
  if(ARG_ONLY)
    list(FILTER _tests INCLUDE REGEX "/${ARG_ONLY}[^/]*$")
  endif()
  set(_shared_name "${folder}Tests")
  if(ARG_PROGRAM)
    set(_shared_name "${ARG_PROGRAM}")
  endif()
  if(VANTREL_ONLY_TESTS)
    list(FILTER _tests INCLUDE REGEX "/(${VANTREL_ONLY_TESTS})\\.cpp$")
  endif()
  if(ARG_THREADED)
    set(_threaded "")
    foreach(_t IN LISTS _tests)
      file(STRINGS "${_t}" _starts REGEX "std::(j?thread|async)[^A-Za-z_]")
      if(_starts)
        list(APPEND _threaded "${_t}")
      endif()
    endforeach()
    set(_tests ${_threaded})
  endif()

  # Which files need a process of their own (see above).
  set(_shared "")
  set(_own "")
  foreach(_t IN LISTS _tests)
    file(STRINGS "${_t}" _setup REGEX "AddGlobalTestEnvironment")
    if(_setup)
      list(APPEND _own "${_t}")
    else()
      list(APPEND _shared "${_t}")
    endif()
  endforeach()
  # The scan runs when CMake does (a test file added or removed, a CMake file
  # changed): after giving an existing file such a set-up, re-run CMake.

  set(_programs "")
  if(_shared)
    list(APPEND _programs "${_shared_name}")
    set(_sources_${_shared_name} ${_shared})
  endif()
  foreach(_t IN LISTS _own)
    get_filename_component(_name "${_t}" NAME_WE)
    list(APPEND _programs "${_name}")
    set(_sources_${_name} "${_t}")
  endforeach()

  set(_tree_asan_options "${VANTREL_ASAN_OPTIONS}")
  foreach(_name IN LISTS _programs)
    add_executable(${_name} ${_sources_${_name}})
    # Test files compile in batches too (VANTREL_UNITY). Each file keeps its
    # local names in a namespace of its own inside its anonymous namespace,
    # `namespace VANTREL_TEST_FILE`, so that a batch's files do not collide:
    # CMake gives the name a value unique to the file in a batch, and a file
    # compiled alone gets a plain one.
    if(VANTREL_UNITY)
      # Thirty-two files to a batch, as in the libraries: the widget tests'
      # thirty-two files compile in about 69 s of processor time as one
      # batch, against about 87 s as two. (Precompiled headers do not pay
      # with GCC 12, which reads the whole precompiled file into each batch.)
      set_target_properties(${_name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_UNIQUE_ID VANTREL_TEST_FILE
                                                UNITY_BUILD_BATCH_SIZE 32)
      # As in the libraries, files that include GLib's or X's C headers
      # compile on their own (Qt's keywords and X's macros would meet them),
      # and so do those that include the EDS store's or its test support's
      # headers, some of which include GLib.
      foreach(_source IN LISTS _sources_${_name})
        file(STRINGS "${_source}" _c_headers REGEX "#include (<(gio|glib|xcb|X11)/|\"[^\"]*/Eds)")
        if(_c_headers)
          set_source_files_properties("${_source}" TARGET_DIRECTORY ${_name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    else()
      target_compile_definitions(${_name} PRIVATE VANTREL_TEST_FILE=this_file)
    endif()
    target_include_directories(${_name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${_name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${_name} PRIVATE ${ARG_DEFINES})
    # Test code itself is not optimised (a later -O wins): the code under
    # test still runs as optimised as it was built, and the test files
    # compile in about a tenth less processor time than at -O1.
    if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR VANTREL_SANITIZE)
      target_compile_options(${_name} PRIVATE -O0)
    endif()
    # In a sanitizer tree the test files carry no line tables (-g0, a later
    # -g wins): under both sanitizers they took a sixth of their processor
    # time (CalendarCoreTests' first batch: 82 s with line tables, 68 s
    # without), the largest share of the tree's build. The code under test
    # keeps them, so a report still names the file and line of each frame in
    # the libraries, and the test function of a frame in a test.
    if(VANTREL_SANITIZE)
      target_compile_options(${_name} PRIVATE -g0)
    endif()
    # Test programs are linked at a fixed address (-no-pie): a position-
    # independent program has its hundreds of thousands of relative
    # relocations applied at every start, and the tests of the programs of
    # one file, and many tests that start their program again for a process
    # of their own, start them often. Under AddressSanitizer that would be a
    # third of a start's CPU time (the widget tests' program starts in 1.0 s
    # of CPU instead of 1.5 s).
    # The application itself stays position-independent.
    target_link_options(${_name} PRIVATE -no-pie)
    if(ARG_PRECOMPILE)
      target_precompile_headers(${_name} PRIVATE ${ARG_PRECOMPILE})
    endif()
    if(ARG_DEPENDS)
      add_dependencies(${_name} ${ARG_DEPENDS})
    endif()
    # Without variables, ENVIRONMENT would take LABELS as its value.
    set(_properties LABELS "${folder}")
    set(_environment ${ARG_ENV})
    if(_name STREQUAL "${_shared_name}")
      list(APPEND _environment ${ARG_SHARED_ENV})
    endif()
    # A sanitizer tree's test program carries the options ctest gives it
    # (its own ASAN_OPTIONS where the folder sets them), so that run by hand
    # it gives ctest's verdict.
    if(VANTREL_SANITIZE)
      set(VANTREL_ASAN_OPTIONS "${_tree_asan_options}")
      foreach(_variable IN LISTS _environment)
        if(_variable MATCHES "^ASAN_OPTIONS=(.*)$")
          set(VANTREL_ASAN_OPTIONS "${CMAKE_MATCH_1}")
        endif()
      endforeach()
      configure_file("${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp.in"
                     "${CMAKE_CURRENT_BINARY_DIR}/${_name}-SanitizerDefaults.cpp" @ONLY)
      target_sources(${_name} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${_name}-SanitizerDefaults.cpp")
      set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${_name}-SanitizerDefaults.cpp"
                                  TARGET_DIRECTORY ${_name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    if(_environment)
      list(APPEND _properties ENVIRONMENT "${_environment}")
    endif()
    if(ARG_RESOURCE_LOCK)
      # They run one after another, so they start first: left to the end
      # (ctest's order without timing history), the chain of them would run
      # with the other cores idle.
      list(APPEND _properties RESOURCE_LOCK "${ARG_RESOURCE_LOCK}" COST 1000)
    endif()
    # Cases of a parameterised suite keep the names their suite gives them
    # (a name generator: tests/support/TestCaseName.h). Without NO_PRETTY_VALUES
    # CMake appends the printed parameter (for a struct, its raw bytes,
    # pointers included) to every name that is not a bare index.
    if(VANTREL_TEST_SHARDS AND _name STREQUAL "${_shared_name}" AND NOT ARG_RESOURCE_LOCK)
      # One shard per ten test files: a process each for the small areas,
      # and enough for the widget tests (under AddressSanitizer about five
      # minutes of processor time run whole) to spread over a machine's cores.
      list(LENGTH _sources_${_name} _files)
      math(EXPR _shards "(${_files} + 9) / 10")
      math(EXPR _last "${_shards} - 1")
      foreach(_shard RANGE ${_last})
        math(EXPR _number "${_shard} + 1")
        set(_test "${_name}-${_number}-of-${_shards}")
        add_test(NAME "${_test}" COMMAND ${_name})
        set(_shard_environment ${_environment} GTEST_TOTAL_SHARDS=${_shards} GTEST_SHARD_INDEX=${_shard})
        set_tests_properties("${_test}" PROPERTIES LABELS "${folder}" ENVIRONMENT "${_shard_environment}")
      endforeach()
    else()
      gtest_discover_tests(${_name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                           PROPERTIES ${_properties})
    endif()
  endforeach()
endfunction()
