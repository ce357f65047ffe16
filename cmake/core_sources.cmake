# The core: everything but the dialogs and the Win32 side of the seam. It builds for
# the stub and natively, where unit tests, fuzzers and benchmarks run. Paths are
# relative to the source tree, in layer order; each part of the build includes this list.
set(TARVIK_CORE_SOURCES
  base/crc32.cpp
  base/text.cpp
  base/utf8.cpp
  codec/inflate.cpp
  codec/inflate_memory.cpp
  codec/zipcrypto.cpp
  resources/messages.cpp
  extract/abort.cpp
  extract/app_state.cpp
  extract/config_block.cpp
  extract/data_path.cpp
  extract/dos_time.cpp
  extract/entry_name.cpp
  extract/paths.cpp
  extract/progress.cpp
  extract/run_log.cpp
  extract/spanned.cpp
  extract/walk.cpp
  startup/cmdline.cpp
  startup/config.cpp
  startup/startup.cpp
  ui/archiver_command.cpp
  ui/default_folder.cpp
)
list(TRANSFORM TARVIK_CORE_SOURCES PREPEND ${TARVIK_SOURCE_DIR}/)

# The native side of the seam and the host's entry: with the core they make the engine
# that the host tools, the unit tests and the fuzzers run.
# The seam's file-system side is the host system's own.
if(WIN32)
  set(TARVIK_HOST_FILES platform/host/platform_host_windows.cpp)
else()
  set(TARVIK_HOST_FILES platform/host/platform_host_posix.cpp)
endif()
set(TARVIK_HOST_SOURCES
  base/printable.cpp
  platform/host/platform_host.cpp
  ${TARVIK_HOST_FILES}
  entry/host_runner.cpp
)
list(TRANSFORM TARVIK_HOST_SOURCES PREPEND ${TARVIK_SOURCE_DIR}/)
