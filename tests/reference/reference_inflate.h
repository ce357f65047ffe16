// The reference DEFLATE decoder of the differential tests (see reference_inflate.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Decodes one raw stream from `bytes`; every window flush is appended to `windows`.
int ReferenceInflate(const std::vector<uint8_t>& bytes, size_t* consumed, std::vector<std::vector<uint8_t>>* windows);
