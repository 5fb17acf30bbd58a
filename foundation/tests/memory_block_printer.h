// Readable test failure messages for memory blocks.
#pragma once

#include <ostream>

#include "foundation/memory/memory_block.h"

namespace OUR_MEMORY {

inline void PrintTo(const MEMORY_BLOCK& block, std::ostream* out) {
    *out << std::hex << "{0x" << block.GetAddress() << ", 0x" << block.GetSize() << "}" << std::dec;
}

}  // namespace OUR_MEMORY
