// What a loader needs of the system beyond files read whole: the processors this process may
// run on, memory taken from the system directly, and a file read at any offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cc {

// The processors this process may run on (its affinity), not merely those the machine has;
// at least 1.
int usableProcessorCount();

// Zeroed memory mapped from the system directly, not from the heap, and given back to the
// system when freed, so the heap neither keeps its pages nor changes its habits because of it.
// Null when the system refuses.
void* allocatePages(std::size_t bytes);
void freePages(void* data, std::size_t bytes);

// A regular file opened for reads at any offset (not inherited by programs this one starts).
class RandomAccessFile {
public:
    RandomAccessFile() = default;
    ~RandomAccessFile();
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;

    // False when `path` is not a regular file that can be read.
    bool open(const std::string& path);
    bool isOpen() const { return m_handle != kClosed; }
    std::int64_t size() const { return m_size; }
    // Reads up to `count` bytes at `offset`: the number read (0 at the end), or -1.
    std::int64_t readAt(void* buffer, std::uint64_t count, std::uint64_t offset) const;

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_handle = kClosed;
    std::int64_t m_size = 0;
};

}  // namespace cc
