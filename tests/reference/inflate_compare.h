// Runs one raw DEFLATE stream through the product's decoder, the reference decoder and
// zlib, and describes the first difference (empty when they agree).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The product's decoder reads the input in pieces of `piece` bytes (0: all at once), so
// refills land everywhere in the stream. Both decoders start from the same window
// history and filler byte.
std::string CompareWithReferences(const std::vector<uint8_t>& stream, unsigned piece = 0);
