# libFuzzer targets. They exist only in a build configured with clang and
# -DNORALUX_FUZZ=ON (tools/fuzz makes one in build/fuzz): every object of that
# build carries AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's
# coverage hooks, and each target links libFuzzer's driver.
#
#   noralux_add_fuzzer(<name> SOURCES <files...> LIBRARIES <targets...>)
#
# The target's seed corpus is <folder of the calling CMakeLists>/fuzz/corpus/<name>/.
# Every target is listed in <build>/fuzzers.txt as "<name> <binary> <corpus>",
# which tools/fuzz reads.
option(NORALUX_FUZZ "build the libFuzzer targets (needs clang)" OFF)

if(NORALUX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "NORALUX_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  file(WRITE "${CMAKE_BINARY_DIR}/fuzzers.txt" "")
  add_custom_target(fuzzers)
endif()

function(noralux_add_fuzzer name)
  if(NOT NORALUX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(FUZZER "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(fuzz_${name} ${FUZZER_SOURCES})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE ${FUZZER_LIBRARIES})
  add_dependencies(fuzzers fuzz_${name})
  file(APPEND "${CMAKE_BINARY_DIR}/fuzzers.txt"
       "${name} ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name}\n")
endfunction()
