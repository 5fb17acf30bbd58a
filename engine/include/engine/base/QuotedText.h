// Text read from outside (a command-line argument, a value in a file, a library's message) as a
// message to the user may quote it.
#pragma once

#include <cstddef>
#include <string>

namespace cc {

// `text` with every control character (below 0x20, and 0x7F) shown as '?', so that nothing read
// can end a line of the message or move the cursor; other bytes, UTF-8 included, stay as they
// are. A text longer than `most` characters is cut to that many, with "..." after them.
std::string QuotedText(const std::string& text, std::size_t most = std::string::npos);

}  // namespace cc
