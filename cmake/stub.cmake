# The stub: a PE32 i386 GUI program without a C runtime, built for size.
set(CMAKE_CXX_STANDARD_LIBRARIES "")
set(CMAKE_C_STANDARD_LIBRARIES "")

add_executable(sfxstub WIN32
  ${TARVIK_CORE_SOURCES}
  ${TARVIK_GENERATED_DIR}/packed_resources.cpp
  startup/winmain.cpp
  platform/win32/platform_win32.cpp
  platform/win32/crt.cpp
  platform/win32/run_feedback.cpp
  ui/archiver.cpp
  ui/dialog_common.cpp
  ui/main_dialog.cpp
  ui/meter.cpp
  ui/password.cpp
)
target_include_directories(sfxstub PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(sfxstub PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_options(sfxstub PRIVATE
  -Oz -flto -mpreferred-stack-boundary=2 -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-threadsafe-statics
  -ffunction-sections -fno-ident -fno-tree-loop-distribute-patterns -fno-stack-protector
  -Wall -Wextra -Wshadow -Werror)
target_link_options(sfxstub PRIVATE
  -Oz -flto -nostdlib -nostartfiles -mwindows -s
  -Wl,--gc-sections -Wl,--fatal-warnings -Wl,-e,_Start@0 -Wl,--disable-reloc-section)
target_link_libraries(sfxstub PRIVATE kernel32 user32 gdi32 shell32 advapi32 gcc)
set_target_properties(sfxstub PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${TARVIK_BIN_DIR}
  SUFFIX ".exe")

# Report the stub's size: it is a product feature.
add_custom_command(TARGET sfxstub POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E echo "sfxstub.exe size:" 
  COMMAND stat -c "%s bytes" $<TARGET_FILE:sfxstub>
  VERBATIM)

# Small Windows programs that the end-to-end tests use; not part of the product.
add_executable(recorder WIN32 tests/e2e/helpers/recorder.cpp)
set_target_properties(recorder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVIK_BIN_DIR}/test-helpers)
target_link_options(recorder PRIVATE -static)
add_executable(swapdisk tests/e2e/helpers/swapdisk.cpp)
set_target_properties(swapdisk PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVIK_BIN_DIR}/test-helpers)
target_link_options(swapdisk PRIVATE -static)
