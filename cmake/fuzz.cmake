# libFuzzer targets, built with clang, AddressSanitizer and UBSan.
set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -g -O1)
add_library(tarvik_core_fuzz STATIC ${TARVIK_CORE_SOURCES} ${TARVIK_GENERATED_DIR}/packed_resources.cpp
  platform/host/platform_host.cpp)
target_include_directories(tarvik_core_fuzz PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(tarvik_core_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined -g -O1)
foreach(target fuzz_inflate fuzz_archive)
  add_executable(${target} tests/fuzz/${target}.cpp)
  target_link_libraries(${target} PRIVATE tarvik_core_fuzz)
  target_compile_options(${target} PRIVATE ${fuzz_flags})
  target_link_options(${target} PRIVATE ${fuzz_flags})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVIK_BIN_DIR})
endforeach()
