# The shared start of the project's parts (cmake/stub, cmake/fuzz). The top-level
# project configures them through ExternalProject with TARVIK_SOURCE_DIR and
# TARVIK_GENERATED_DIR; they are not meant to be configured on their own.
if(NOT TARVIK_SOURCE_DIR OR NOT TARVIK_GENERATED_DIR)
  message(FATAL_ERROR "Configure the top-level project; this part is built by it")
endif()
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
include(${TARVIK_SOURCE_DIR}/cmake/core_sources.cmake)
