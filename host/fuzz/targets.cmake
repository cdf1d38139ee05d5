# libFuzzer targets of the host (see cmake/fuzzing.cmake). Included by
# host/CMakeLists.txt in a fuzzing build only.
noralux_embed_assets(noralux_fuzz_assets "${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/assets"
                     fixture_assets)

noralux_add_fuzzer(asset_request SOURCES fuzz/asset_request_fuzzer.cpp
                   LIBRARIES noralux_fuzz_assets noralux_host_core)
noralux_add_fuzzer(url_scope SOURCES fuzz/url_scope_fuzzer.cpp LIBRARIES noralux_host_core)
noralux_add_fuzzer(data_url SOURCES fuzz/data_url_fuzzer.cpp LIBRARIES noralux_host_core)
noralux_add_fuzzer(cookie_jar SOURCES fuzz/cookie_jar_fuzzer.cpp LIBRARIES noralux_host_core)

# The channel's wire decoding lives in the Linux backend but uses GLib only.
pkg_check_modules(FUZZ_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
noralux_add_fuzzer(command_channel
                   SOURCES fuzz/command_channel_fuzzer.cpp platform/linux/command_message.cpp
                   LIBRARIES noralux_host_core PkgConfig::FUZZ_GLIB)
