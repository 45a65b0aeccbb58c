// A small builder of chart headers in header memory for the field API, dump and tile tests.
#ifndef TIFF60VL_TESTS_HEADER_HEADER_FIXTURE_H
#define TIFF60VL_TESTS_HEADER_HEADER_FIXTURE_H

#include <tiff60vl/header.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vltest {

// An initialised header of one version in an allocator block, with variable data appended behind
// the fixed part on even offsets. Offsets returned are the slot values that refer to the data.
class HeaderBlock {
 public:
  explicit HeaderBlock(int version, int32_t capacity = 16384) : capacity_(capacity) {
    block_ = static_cast<uint8_t*>(AllocateVelmoraTmpMem(capacity, 8));
    if (!block_ || InitVLHeader(header(), version) != 1) throw std::runtime_error("header block");
    end_ = version == 2 ? VL_HEADER2_SIZE : VL_HEADER3_SIZE;
  }
  ~HeaderBlock() { FreeVelmoraHeaderMem(block_); }
  HeaderBlock(const HeaderBlock&) = delete;
  HeaderBlock& operator=(const HeaderBlock&) = delete;

  VelmoraPrivHeaders* header() { return reinterpret_cast<VelmoraPrivHeaders*>(block_); }
  PrivateExtendedHeader3* header3() { return reinterpret_cast<PrivateExtendedHeader3*>(block_); }
  uint8_t* bytes() { return block_; }
  uint32_t end() const { return end_; }

  uint32_t AddBytes(const void* data, size_t size) {
    const uint32_t at = end_;
    if (at + size > static_cast<size_t>(capacity_)) throw std::runtime_error("header block full");
    std::memcpy(block_ + at, data, size);
    end_ = static_cast<uint32_t>((at + size + 1) & ~size_t{1});
    return at;
  }
  uint32_t AddText(const std::string& text) { return AddBytes(text.c_str(), text.size() + 1); }
  template <typename T>
  void Put(size_t offset, T value) {
    std::memcpy(block_ + offset, &value, sizeof value);
  }
  template <typename T>
  T Get(size_t offset) const {
    T value;
    std::memcpy(&value, block_ + offset, sizeof value);
    return value;
  }
  // A text laid into the block and referred to by the field.
  void SetText(VLField field, const std::string& text) { Ref(field, AddText(text)); }
  void Ref(VLField field, uint32_t slot) { SetULongVLField(header(), field, slot); }

  // A palette block of count entries (red = i, green = 2i, blue = 3i, flag = 0).
  uint32_t AddPalette(int count) {
    std::string bytes(4 + 4 * static_cast<size_t>(count), '\0');
    const uint16_t head[2] = {0x300, static_cast<uint16_t>(count)};
    std::memcpy(bytes.data(), head, sizeof head);
    for (int i = 0; i < count; ++i) {
      bytes[4 + 4 * i] = static_cast<char>(i);
      bytes[5 + 4 * i] = static_cast<char>(2 * i);
      bytes[6 + 4 * i] = static_cast<char>(3 * i);
    }
    return AddBytes(bytes.data(), bytes.size());
  }

 private:
  uint8_t* block_ = nullptr;
  int32_t capacity_;
  uint32_t end_ = 0;
};

template <typename T>
T Read(const void* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace vltest

#endif
