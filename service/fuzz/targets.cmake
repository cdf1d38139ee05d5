# libFuzzer targets of the local service (see cmake/fuzzing.cmake). Included by
# service/CMakeLists.txt in a fuzzing build only.
noralux_add_fuzzer(byte_range SOURCES fuzz/byte_range_fuzzer.cpp LIBRARIES noralux_service_core)
noralux_add_fuzzer(json_body SOURCES fuzz/json_body_fuzzer.cpp LIBRARIES noralux_service_core)
