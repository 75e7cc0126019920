/*
 * Cuts a stream of fixed-size rendered blocks into whatever byte amounts a device asks for. Pull
 * copies from the front of the storage and calls RenderBlock whenever that runs empty, so
 * m_leftover is the whole state between two calls. Allocate must have succeeded before sound can
 * flow; until then Pull gives silence.
 */
#include "audio/StagingBuffer.h"

#include "audio/OutputSettings.h"

#include <cstring>
#include <new>

bool StagingBuffer::Allocate(int blockFrames, std::size_t storageBytes) {
    // Released first, so a refused request leaves nothing held from an earlier one.
    Release();
    if (blockFrames < 1 || blockFrames > kMaxRenderFrames) return false;
    if (storageBytes < static_cast<std::size_t>(blockFrames) * kBytesPerFrame) return false;
    // Rounds an odd byte count up to whole samples: 4097 bytes need 2049.
    const std::size_t samples = (storageBytes + 1) / 2;
    m_storage.reset(new (std::nothrow) std::int16_t[samples]());
    if (!m_storage) return false;
    m_bytes = reinterpret_cast<std::uint8_t*>(m_storage.get());
    m_storageBytes = storageBytes;
    m_blockFrames = blockFrames;
    return true;
}

void StagingBuffer::Release() {
    m_storage.reset();
    m_bytes = nullptr;
    m_storageBytes = 0;
    m_leftover = 0;
    m_blockFrames = 0;
}

// Audio thread.
void StagingBuffer::RenderBlock() {
    const std::size_t blockBytes = static_cast<std::size_t>(m_blockFrames) * kBytesPerFrame;
    std::memset(m_bytes, 0, blockBytes);
    if (m_source.render) m_source.render(m_source.context, m_storage.get(), m_blockFrames);
    m_leftover = blockBytes;
}

// Audio thread.
void StagingBuffer::RenderInto(std::int16_t* destination, int frames) {
    std::memset(destination, 0, static_cast<std::size_t>(frames) * kBytesPerFrame);
    if (m_source.render) m_source.render(m_source.context, destination, frames);
}

// Audio thread.
void StagingBuffer::Pull(std::uint8_t* destination, std::size_t bytes) {
    if (!m_bytes) {
        std::memset(destination, 0, bytes);
        return;
    }
    // With 1024-byte blocks and an empty buffer, a request for 1500 renders and copies 1024,
    // renders again, copies 476 and keeps 548.
    while (bytes > 0) {
        if (m_leftover != 0) {
            if (bytes >= m_leftover) {
                std::memcpy(destination, m_bytes, m_leftover);
                destination += m_leftover;
                bytes -= m_leftover;
                m_leftover = 0;
            } else {
                std::memcpy(destination, m_bytes, bytes);
                // The two ranges may overlap, hence memmove and not memcpy.
                std::memmove(m_bytes, m_bytes + bytes, m_leftover - bytes);
                m_leftover -= bytes;
                return;
            }
        }
        RenderBlock();
    }
}
