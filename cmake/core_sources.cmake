# The core: everything but the dialogs and the Win32 side of the seam. It builds for
# the stub and natively, where unit tests, fuzzers and benchmarks run. Paths are
# relative to the source tree; each part of the build includes this list.
set(TARVIK_CORE_SOURCES
  codec/crc32.cpp
  codec/inflate.cpp
  codec/zipcrypto.cpp
  extract/data_path.cpp
  extract/paths.cpp
  extract/progress.cpp
  extract/spanned.cpp
  extract/walk.cpp
  platform/text.cpp
  platform/utf8.cpp
  resources/messages.cpp
  startup/abort.cpp
  startup/app_state.cpp
  startup/cmdline.cpp
  startup/config.cpp
  startup/config_block.cpp
  startup/startup.cpp
  ui/archiver_command.cpp
  ui/default_folder.cpp
)
list(TRANSFORM TARVIK_CORE_SOURCES PREPEND ${TARVIK_SOURCE_DIR}/)
