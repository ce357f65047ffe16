# The builder's sources (tools/sfxmake) beside the generated code page tables, for the
# native tools and the Windows ones alike; paths relative to the source tree.
set(TARVIK_BUILDER_SOURCES
  archive_limits.cpp builder.cpp check.cpp code_pages.cpp folder_archive.cpp pe_image.cpp piece_compressor.cpp
  progress.cpp run_program.cpp spanning.cpp stub_resources.cpp zip_archive.cpp temporaries.cpp windows_names.cpp
  zip_names.cpp)
list(TRANSFORM TARVIK_BUILDER_SOURCES PREPEND ${TARVIK_SOURCE_DIR}/tools/sfxmake/)
