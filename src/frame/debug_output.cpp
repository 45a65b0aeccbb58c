// CDebugOutput: diagnostic text collected in memory and appended to its file in one piece.
#include "frame/debug_output.h"

#include "platform/api_guard.h"

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Collects text and raw bytes in one heap buffer and appends them to the file when the channel is
// closed or destroyed. SetupDebugOutput must succeed before anything can be stored. Both write
// methods put their data at m_writePos, advance m_used with it and keep a zero behind the last
// byte. A separate shared pointer routes WriteASCIIDataToImportedFile to whichever channel was
// registered last.
constexpr int kDefaultCapacity = 100000;

CDebugOutput g_libraryDebugOutput;
std::atomic<CDebugOutput*> g_sharedChannel{nullptr};

}  // namespace

CDebugOutput::CDebugOutput() = default;

CDebugOutput::CDebugOutput(const char* path, int capacity) {
  SetupDebugOutput(path, capacity);
}

CDebugOutput::~CDebugOutput() {
  // Must come before the delete, because closing writes out the buffer.
  CloseDebugFile();
  delete[] m_buffer;
}

int CDebugOutput::SetupDebugOutput(const char* path, int capacity) {
  delete[] m_buffer;
  m_buffer = nullptr;
  m_capacity = m_used = 0;
  m_writePos = nullptr;
  if (!vl::guardApi(false, [&] {
        m_path = path ? path : "";
        return true;
      }))
    return -1;
  if (capacity == 0) capacity = kDefaultCapacity;
  if (capacity < 0) return -1;
  // The extra byte holds the closing zero when the buffer is filled to its capacity.
  m_buffer = new (std::nothrow) char[static_cast<std::size_t>(capacity) + 1];
  if (!m_buffer) return -1;
  m_capacity = capacity;
  m_writePos = m_buffer;
  *m_writePos = '\0';
  return capacity;
}

int CDebugOutput::WriteASCIIToFile(const char* text) {
  if (!text) return 0;
  int room = m_capacity - m_used;
  bool fits = std::strlen(text) < static_cast<std::size_t>(room);
  if (!m_buffer) return -1;
  int put = 0;
  for (const char* p = text; *p && put < room; ++p) {
    if (*p == '\n') {
      // A line feed is stored as CR LF; with one byte left the copy stops, so the pair is never
      // split.
      if (room - put < 2) break;
      m_writePos[put++] = '\r';
    }
    m_writePos[put++] = *p;
  }
  m_used += put;
  m_writePos += put;
  *m_writePos = '\0';
  return fits ? put : -1;
}

int CDebugOutput::WriteBinDataToFile(const unsigned char* data, int length) {
  if (!m_buffer || !data || length <= 0) return 0;
  // Data beyond the remaining room is dropped, and the result tells how much was stored.
  int put = std::min(length, m_capacity - m_used);
  std::memcpy(m_writePos, data, static_cast<std::size_t>(put));
  m_used += put;
  m_writePos += put;
  *m_writePos = '\0';
  return put;
}

void CDebugOutput::CloseDebugFile() {
  if (!m_buffer || m_used == 0) return;
  if (std::FILE* file = std::fopen(m_path.c_str(), "ab")) {
    std::fwrite(m_buffer, 1, static_cast<std::size_t>(m_used), file);
    std::fputs("\r\n", file);
    std::fclose(file);
  }
  // The buffer itself stays, so the channel can collect again for the same file.
  m_used = 0;
  m_writePos = m_buffer;
  *m_writePos = '\0';
}

namespace vl {

CDebugOutput& libraryDebugOutput() {
  return g_libraryDebugOutput;
}

}  // namespace vl

CDebugOutput* ShareDebugOutputClass(CDebugOutput* channel) {
  // Only the pointer is kept: the channel must outlive its registration, and null ends the
  // sharing.
  return g_sharedChannel = channel;
}

int WriteASCIIDataToImportedFile(const char* text) {
  CDebugOutput* channel = g_sharedChannel.load();
  return channel ? channel->WriteASCIIToFile(text) : 0;
}
