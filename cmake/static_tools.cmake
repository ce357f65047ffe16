# sfxmake and sfxextract linked statically (bin/static/), for the Linux release archive:
# they run on any x86-64 Linux, whatever its C library or libdeflate. The names'
# code pages are built in, so the C library's iconv is needed only for other names;
# a static program cannot load its converters safely, so it reads the built-in pages
# and UTF-8 only (TARVIK_NO_ICONV).
# The tools in bin/ stay linked dynamically, as the Debian package wants them.
find_library(TARVIK_LIBDEFLATE_STATIC NAMES libdeflate.a REQUIRED)
find_library(TARVIK_ZLIB_STATIC NAMES libz.a REQUIRED)

# The builder's library again, without iconv; the core and the option reader are shared.
get_target_property(sfxmake_lib_sources sfxmake_lib SOURCES)
get_target_property(sfxmake_lib_dir sfxmake_lib SOURCE_DIR)
list(TRANSFORM sfxmake_lib_sources PREPEND ${sfxmake_lib_dir}/ REGEX "^[^/]")
add_library(sfxmake_lib_static STATIC ${sfxmake_lib_sources})
target_include_directories(sfxmake_lib_static PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(sfxmake_lib_static PRIVATE TARVIK_NO_ICONV)
target_compile_options(sfxmake_lib_static PRIVATE ${TARVIK_WARNINGS})

foreach(tool sfxmake sfxextract)
  add_executable(${tool}_static tools/${tool}/main.cpp)
  # Linked by file, not by target: the targets carry the shared libraries along.
  target_link_libraries(${tool}_static PRIVATE
    $<TARGET_FILE:tool_options> $<TARGET_FILE:sfxmake_lib_static> $<TARGET_FILE:tarvik_core>
    ${TARVIK_LIBDEFLATE_STATIC} ${TARVIK_ZLIB_STATIC})
  add_dependencies(${tool}_static tool_options sfxmake_lib_static tarvik_core)
  target_include_directories(${tool}_static PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${tool}_static PRIVATE TARVIK_VERSION="${PROJECT_VERSION}" TARVIK_NO_ICONV)
  target_compile_options(${tool}_static PRIVATE ${TARVIK_WARNINGS})
  target_link_options(${tool}_static PRIVATE -static-pie -s) # stripped, as the package strips its tools
  set_target_properties(${tool}_static PROPERTIES
    OUTPUT_NAME ${tool}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/static)
endforeach()
