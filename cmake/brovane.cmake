# A static library made of every source file under DIR (globbed, so new files join the build).
# brovane_layer_library(name dir [EXCLUDE subdir...]): every source under dir, less the
# listed subfolders (which build as libraries of their own).
function(brovane_layer_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  foreach(sub ${arg_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${dir}/${sub}/")
  endforeach()
  if(NOT sources)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// this layer has no sources yet\n")
    set(sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  brovane_unity(${name})
endfunction()

# A target's files compile together in batches, so the standard library, JSON and the
# toolkit's headers are parsed once a batch rather than once a file. No two files of a
# batch may define the same name: a file's own helpers go in a namespace named after it,
# or carry its name. The batch files include their sources by paths relative to the
# checkout, so a clone in another folder compiles the same text (and hits the cache).
option(BROVANE_UNITY "Compile the libraries', programs' and tests' files together in batches" ON)
set(BROVANE_UNITY_BATCH 8 CACHE STRING "Files a batch")
function(brovane_unity target)
  if(NOT BROVANE_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files)
  set(kept)
  foreach(source ${sources})
    if(source MATCHES "\\.cpp$")
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      list(APPEND files ${path})
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  list(SORT files)
  list(LENGTH files count)
  if(count LESS 2)
    return()
  endif()
  set(batch 0)
  set(content "")
  set(in_batch 0)
  set(outputs)
  foreach(path ${files})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL BROVANE_UNITY_BATCH)
      set(out ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${batch}.cpp)
      file(CONFIGURE OUTPUT ${out} CONTENT "${content}")
      list(APPEND outputs ${out})
      math(EXPR batch "${batch} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${batch}.cpp)
    file(CONFIGURE OUTPUT ${out} CONTENT "${content}")
    list(APPEND outputs ${out})
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${outputs})
endfunction()


# One test executable per folder under tests/ (PATH relative to it, e.g. "tap" or
# "devices/compressor"), named after the folder's own name ("compressor_tests") and
# linking the given libraries.
function(brovane_test_folder path)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${path}/*.cpp)
  if(NOT sources)
    return()
  endif()
  get_filename_component(folder ${path} NAME)
  set(name ${folder}_tests)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE brovane_test_support ${ARGN} GTest::gtest GTest::gmock)
  # A folder's files compile together in batches (the test framework, JSON and the
  # standard library are parsed once a batch), so no two files of a folder may define
  # the same name: a file's own helpers go in a namespace named after the file.
  brovane_unity(${name})
  # The folder's tests run in shards of about ten, a process each: starting a test
  # program loads every library the layers link (a third of a second of CPU), so one
  # process per test would cost more than most tests do.
  set(count 0)
  foreach(source ${sources})
    file(STRINGS ${source} cases REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(LENGTH cases n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  math(EXPR shards "(${count} + 9) / 10")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR shown "${index} + 1")
    add_test(NAME ${folder}.${shown}of${shards} COMMAND ${name})
    # No test reaches the vendor's pack server: the drum machine asks for its starter
    # kit at a closed local port unless a test names its own server.
    set_tests_properties(${folder}.${shown}of${shards} PROPERTIES LABELS ${folder}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};BROVANE_PACKS_URL=http://127.0.0.1:9/packs/")
  endforeach()
endfunction()

# brovane_test_paths(target NAME PATH [NAME PATH ...]): defines each NAME in the test
# program's code as PATH (absolute, generator expressions allowed), written relative to
# the program's own folder and made absolute when it runs (tests/support/test_file.hpp),
# so that no compile line holds the checkout's absolute path.
function(brovane_test_paths target)
  set(args ${ARGN})
  set(definitions)
  while(args)
    list(POP_FRONT args name value)
    list(APPEND definitions
      "${name}=brovane_test_file(\"$<PATH:RELATIVE_PATH,${value},$<TARGET_FILE_DIR:${target}>>\")")
  endwhile()
  target_compile_definitions(${target} PRIVATE ${definitions})
  get_target_property(included ${target} BROVANE_TEST_FILE_INCLUDED)
  if(NOT included)
    target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/test_file.hpp)
    set_target_properties(${target} PROPERTIES BROVANE_TEST_FILE_INCLUDED ON)
  endif()
endfunction()
