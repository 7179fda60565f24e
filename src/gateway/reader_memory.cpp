#include "reader_memory.h"

#include <QMutex>
#include <QStringEncoder>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// The parser's memory: blocks it gives back are kept by size for the next document, up to what the last read
// needed. The parser asks for a few sizes only (its pages, and blocks for long texts).
class PageCache
{
public:
    void *allocate(std::size_t size)
    {
        {
            QMutexLocker lock(&_mutex);
            _inUse += size;
            _peak = std::max(_peak, _inUse);
            if (auto kept = _kept.find(size); kept != _kept.end() && !kept->second.empty()) {
                void *block = kept->second.back();
                kept->second.pop_back();
                _keptBytes -= size;
                return static_cast<char *>(block) + header;
            }
        }
        void *block = std::malloc(size + header);
        if (!block) {
            QMutexLocker lock(&_mutex);
            _inUse -= size;
            return nullptr;
        }
        *static_cast<std::size_t *>(block) = size;
        return static_cast<char *>(block) + header;
    }

    void deallocate(void *pointer)
    {
        if (!pointer)
            return;
        void *block = static_cast<char *>(pointer) - header;
        const std::size_t size = *static_cast<std::size_t *>(block);
        {
            QMutexLocker lock(&_mutex);
            _inUse -= size;
            if (_keptBytes + size <= std::max(_peak, floorBytes) && _keptBytes + size <= ceilingBytes) {
                _kept[size].push_back(block);
                _keptBytes += size;
                return;
            }
        }
        std::free(block);
    }

    // Keeps no more than the last read's peak; the next read starts counting afresh.
    void settle()
    {
        std::vector<void *> given;
        {
            QMutexLocker lock(&_mutex);
            const std::size_t keep = std::max(_peak, floorBytes);
            for (auto &[size, blocks] : _kept) {
                while (_keptBytes > keep && !blocks.empty()) {
                    given.push_back(blocks.back());
                    blocks.pop_back();
                    _keptBytes -= size;
                }
            }
            _peak = _inUse;
        }
        for (void *block : given)
            std::free(block);
    }

    std::size_t keptBytes()
    {
        QMutexLocker lock(&_mutex);
        return _keptBytes;
    }

private:
    static constexpr std::size_t header = alignof(std::max_align_t); // holds the block's size
    static constexpr std::size_t floorBytes = 1 << 20;                 // always kept: a few ordinary replies
    static constexpr std::size_t ceilingBytes = std::size_t(1) << 30;  // never kept beyond

    QMutex _mutex;
    std::unordered_map<std::size_t, std::vector<void *>> _kept;
    std::size_t _keptBytes = 0;
    std::size_t _inUse = 0;
    std::size_t _peak = 0;
};

PageCache &pages()
{
    static PageCache *cache = new PageCache; // never destroyed: documents may outlive static destruction
    return *cache;
}

void *allocatePage(std::size_t size)
{
    return pages().allocate(size);
}

void deallocatePage(void *pointer)
{
    pages().deallocate(pointer);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTARO_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELTARO_ADDRESS_SANITIZER 1
#endif

// Installed before any document exists: the parser's memory functions must not change while one does. Under the
// address sanitizer the parser keeps the C library's memory, so that a node read after its document is gone is
// still caught.
const bool installed = [] {
    pages();
#ifndef VELTARO_ADDRESS_SANITIZER
    pugi::set_memory_management_functions(allocatePage, deallocatePage);
#endif
    return true;
}();

struct TextBuffer
{
    std::vector<char> bytes;
    std::size_t used = 0;
};

TextBuffer &textBuffer()
{
    thread_local TextBuffer buffer;
    return buffer;
}

} // namespace

namespace ReaderMemory {

std::string_view utf8Of(QStringView text)
{
    (void)installed;
    TextBuffer &buffer = textBuffer();
    // Encoded in pieces, so that the buffer needs room for the text and one piece's worst case only.
    constexpr qsizetype piece = 1 << 16;
    QStringEncoder encoder(QStringEncoder::Utf8);
    std::size_t size = 0;
    for (qsizetype from = 0; from < text.size(); from += piece) {
        const QStringView part = text.mid(from, std::min(piece, text.size() - from));
        const std::size_t room = size + std::size_t(encoder.requiredSpace(part.size())) + 1;
        if (buffer.bytes.size() < room)
            buffer.bytes.resize(std::max(room, std::size_t(text.size()) + std::size_t(text.size()) / 8 + 64));
        char *end = encoder.appendToBuffer(buffer.bytes.data() + size, part);
        size = std::size_t(end - buffer.bytes.data());
    }
    if (buffer.bytes.empty())
        buffer.bytes.resize(64);
    buffer.bytes[size] = '\0';
    buffer.used = std::max(buffer.used, size + 1);
    return {buffer.bytes.data(), size};
}

void settle()
{
    pages().settle();
    TextBuffer &buffer = textBuffer();
    constexpr std::size_t small = 1 << 20;
    if (buffer.bytes.size() > small && buffer.used < buffer.bytes.size() / 4) {
        std::vector<char>().swap(buffer.bytes);
    }
    buffer.used = 0;
}

std::size_t bytesHeld()
{
    return textBuffer().bytes.capacity() + pages().keptBytes();
}

} // namespace ReaderMemory
