// Raw DEFLATE streams made by zlib, the encoder the tests and benchmarks decode.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// A raw DEFLATE stream of size bytes, made by zlib with these settings.
std::vector<uint8_t> ZlibRawDeflate(const void* data, size_t size, int level, int strategy, int memLevel);
