// Whole files as bytes, for the light-map tests that damage a written map or swap one file for
// another: what a test reads back it can change and write again unchanged in every other byte.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lighting_test {

// The whole file; empty when it cannot be read.
inline std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's content with `bytes` (the folder must exist).
inline void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace lighting_test
