// The system's own calls behind SystemResources.h are in the operating-system layer.
#include "engine/platform/SystemResources.h"

#include "platform/OperatingSystem.h"

namespace cc {

// Forwards to the os layer and settles the edge cases for its callers: the processor count is at
// least 1, freeing null does nothing, and a file object owns one handle, closes it on reopening or
// destruction, and answers reads with -1 while closed.
int usableProcessorCount() {
    const int count = os::usableProcessorCount();
    return count > 0 ? count : 1;
}

void* allocatePages(std::size_t bytes) {
    return os::allocatePages(bytes);
}

void freePages(void* data, std::size_t bytes) {
    if (data != nullptr) {
        os::freePages(data, bytes);
    }
}

RandomAccessFile::~RandomAccessFile() {
    if (m_handle != kClosed) {
        os::closeRandomAccess(m_handle);
    }
}

bool RandomAccessFile::open(const std::string& path) {
    if (m_handle != kClosed) {
        os::closeRandomAccess(m_handle);
        m_handle = kClosed;
    }
    // Cleared before the attempt, so the previous file's size is not carried into it.
    m_size = 0;
    return os::openRandomAccess(path, &m_handle, &m_size);
}

std::int64_t RandomAccessFile::readAt(void* buffer, std::uint64_t count,
                                      std::uint64_t offset) const {
    return m_handle == kClosed ? -1 : os::readAt(m_handle, buffer, count, offset);
}

}  // namespace cc
