// The tile-to-patch cross-reference of an update: which changed rectangles cover each display tile.
#include <algorithm>
#include <cstring>
#include <vector>

#include "companions/qar/qar_record.h"
#include "header/slots.h"
#include "import/qar_import.h"

namespace vl {
namespace {

// What the sizing pass leaves for the filling pass, and the retry multiplier (1 outside the builder).
// Per thread: the two passes of one build run on the caller's thread.
thread_local int32_t g_rectangles = 0;
// Highest number of rectangles met on one tile. The sizing pass measures it, and the filling pass
// takes it as the slot count of its tile records.
thread_local int32_t g_largest = 0;
thread_local int32_t g_multiplier = 1;

constexpr int32_t kMaxAbsentRun = 10;
// A bound on tiles and slots so that hostile sizes cannot ask for unbounded work tables.
constexpr int64_t kMaxTableEntries = int64_t{1} << 24;

// A null header selects the sizing pass, which leaves g_rectangles and g_largest behind; a header
// selects the filling pass, which relies on both. Sizing must therefore come first, on the same
// thread, with the same records and tile size. Returns the bytes of the rectangle section, 0 when
// there is nothing to cross-reference or a needed value is absent, and -1 on failure. outSize
// receives the bytes of the tile map and its records.
int32_t Build(const _QARHeaderRec* U, const _QARHeaderRec* R, VelmoraPrivHeaders* header, std::byte* rectList,
              std::byte* tileMap, size_t room, int32_t& outSize) {
  for (;;) {
    outSize = 0;
    if (U == nullptr || R == nullptr) return 0;
    CQarRecParse parse;
    int32_t last = -1;
    if (parse.GetRecordCount(U, QAR_RT_ChangedRectangle, last) == 0) return 0;
    const bool filling = header != nullptr;
    int32_t N = 0;
    if (!filling) {
      uint32_t v = 0;
      if (parse.GetBinaryVal(U, QAR_RT_ChangedBlockCount, QAR_F_Name, v, 0) != 1 || v == 0) return 0;
      N = static_cast<int32_t>(v);
    } else {
      N = g_rectangles;
    }
    uint32_t width = 0, height = 0, policy = 0;
    parse.GetBinaryVal(R, QAR_RT_Image, QAR_F_Name, width, 0);
    parse.GetBinaryVal(R, QAR_RT_Image, QAR_F_Number, height, 0);
    if (parse.GetBinaryVal(U, QAR_RT_PatchPolicy, QAR_F_Name, policy, 0) != 1) return 0;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    if (w < 1 || h < 1) return 0;
    // The tile size is a setting that can hold 0 or less; the maximum with 1 keeps the divisions
    // below defined.
    const int32_t tw = std::max(GetNVXTileWidth(), 1), th = std::max(GetNVXTileHeight(), 1);
    // The extra column and row keep the partial tile at the edge: width 700 with tiles of 320
    // gives 3 columns. An exact multiple gains a spare one, so 640 gives 3 as well.
    const int64_t across = w / tw + 1, down = h / th + 1, T = across * down;
    const int64_t S = filling ? g_largest : int64_t{9} * g_multiplier;
    // T is tested by itself first, so that the product after it stays within 64 bits. A declared
    // count too large for int32_t arrives as a negative N and is refused here.
    if (T > kMaxTableEntries || S < 0 || T * (S + 1) > kMaxTableEntries || N < 0) return -1;
    outSize = static_cast<int32_t>(2 * T);
    if (!filling) g_largest = 0;
    std::vector<uint16_t> table(static_cast<size_t>(T * (S + 1)), 0);
    // A tile's entry is its rectangle count followed by S slots for rectangle numbers.
    const auto entry = [&](int64_t tile) { return table.data() + tile * (S + 1); };

    ImageHeader3* v3 = filling ? &header->V3 : nullptr;
    MutableSlotOwner owner = filling ? ownerOf(static_cast<void*>(header), room) : MutableSlotOwner{};
    // The rectangle records stand first and their tile lists follow, so the first list begins
    // after N records.
    std::byte* lists = rectList != nullptr ? rectList + static_cast<size_t>(N) * sizeof(PatchRectRecord) : nullptr;
    std::byte* end = filling ? reinterpret_cast<std::byte*>(header) + room : nullptr;
    if (filling) {
      v3->PatchRectMgr.Count = 0;
      if (N > 0) storeSlot(owner, &v3->PatchRectMgr.List, rectList);
      // -1 marks a tile without a record; covered tiles get their record number in the last loop.
      for (int64_t t = 0; t < T; ++t) storeAt<int16_t>(tileMap, static_cast<size_t>(2 * t), -1);
      storeSlot(owner, &v3->PatchdTileMgr.TileMap, tileMap);
      v3->PatchdTileMgr.Count = 0;
    }

    int64_t section = 0;
    int32_t k = 0;
    int32_t absent = 0;
    bool retry = false;
    for (const qar::Rectangle& e : U->rectangles) {
      if (!e.present) {
        // Nothing sets the count back, so the scan ends at the tenth absent entry in total,
        // wherever the entries lie.
        if (++absent >= kMaxAbsentRun) break;
        continue;
      }
      const int64_t x = e.x, y = e.y, rw = e.width, rh = e.height;
      // Subtracting 1 keeps a rectangle that ends on a tile edge out of the next tile. With tiles
      // of 320 by 240, a rectangle at 300,200 of 100 by 50 spans columns 0 to 1 and rows 0 to 1,
      // so n is 4 and the section grows by 14 + 16 = 30 bytes.
      const int64_t c0 = x / tw, r0 = y / th, c1 = (x + rw - 1) / tw, r1 = (y + rh - 1) / th;
      const int64_t n = (c1 - c0 + 1) * (r1 - r0 + 1);
      section += 14 + 4 * n;
      if (section > 0x7FFFFFF) return -1;
      std::byte* tiles = lists;
      if (filling) {
        // More rectangles than sizing counted, or a list reaching past the caller's room, ends the
        // build before anything is written for this rectangle.
        if (k >= N || lists == nullptr || lists + 4 * n > end) return -1;
        PatchRectRecord rec{};
        rec.Bounds[0] = static_cast<int16_t>(x);
        rec.Bounds[1] = static_cast<int16_t>(y);
        rec.Bounds[2] = static_cast<int16_t>(rw);
        rec.Bounds[3] = static_cast<int16_t>(rh);
        rec.NumTiles = static_cast<int16_t>(n);
        std::memcpy(rectList + static_cast<size_t>(k) * sizeof rec, &rec, sizeof rec);
        storeSlot(owner, rectList + static_cast<size_t>(k) * sizeof rec + offsetof(PatchRectRecord, TileList), tiles);
        ++v3->PatchRectMgr.Count;
        lists += 4 * n;
      }
      for (int64_t r = r0; r <= r1 && !retry; ++r)
        for (int64_t c = c0; c <= c1; ++c) {
          if (r < 0 || c < 0 || r >= down || c >= across) continue;  // outside the image: no tile of it
          uint16_t* t = entry(r * across + c);
          // With S at 9, a tenth rectangle on one tile finds no free slot, and sizing starts over
          // with S at 18.
          if (t[0] >= S) {
            retry = true;
            break;
          }
          // k numbers only the present rectangles, which makes it the index of the record in
          // rectList.
          t[1 + t[0]] = static_cast<uint16_t>(k);
          ++t[0];
          g_largest = std::max<int32_t>(g_largest, t[0]);
          if (filling) {
            storeAt<int16_t>(tiles, 0, static_cast<int16_t>(c));
            storeAt<int16_t>(tiles, 2, static_cast<int16_t>(r));
            tiles += 4;
          }
        }
      if (retry) break;
      ++k;
    }
    if (retry) {
      // The filling pass cannot grow S, because the caller's buffers were sized for it.
      if (filling || g_multiplier > (1 << 12)) {
        g_multiplier = 1;
        return -1;
      }
      g_multiplier *= 2;
      continue;
    }
    // The declared block count must match the rectangles found, and the filling pass must find as
    // many as sizing did.
    if (k != N) {
      g_multiplier = 1;
      return -1;
    }

    int32_t records = 0;
    std::byte* out = filling ? tileMap + 2 * T : nullptr;
    if (filling) storeSlot(owner, &v3->PatchdTileMgr.List, out);
    const int64_t recordBytes = 6 + 2 * S;
    for (int64_t tile = 0; tile < T; ++tile) {
      const uint16_t* t = entry(tile);
      if (t[0] == 0) continue;
      outSize += static_cast<int32_t>(2 * S + 6);
      if (filling) {
        if (out + recordBytes > end) return -1;
        storeAt<uint16_t>(out, 0, static_cast<uint16_t>(tile % across));
        storeAt<uint16_t>(out, 2, static_cast<uint16_t>(tile / across));
        storeAt<uint16_t>(out, 4, t[0]);
        // Unused slots hold 0xFFFF so that records keep one size: with S at 3, a tile covered by
        // rectangle 7 alone stores 7, 0xFFFF, 0xFFFF.
        for (int64_t s = 0; s < S; ++s)
          storeAt<uint16_t>(out, static_cast<size_t>(6 + 2 * s), s < t[0] ? t[1 + s] : 0xFFFF);
        storeAt<int16_t>(tileMap, static_cast<size_t>(2 * tile), static_cast<int16_t>(records));
        out += recordBytes;
      }
      ++records;
    }
    if (!filling) {
      // The total was added up with S slots, but filling will use g_largest. For 100 covered
      // tiles, S 9 and a largest count of 2, 2400 bytes shrink by 1400 to 1000, which is 10 per
      // record.
      if (S > g_largest) outSize -= static_cast<int32_t>(2 * (S - g_largest) * records);
      g_rectangles = k;
    } else {
      v3->PatchdTileMgr.Count = static_cast<int16_t>(records);
      v3->PatchdTileMgr.ArraySlots = static_cast<int16_t>(g_largest);
    }
    g_multiplier = 1;
    return static_cast<int32_t>(section);
  }
}

}  // namespace

// Call it with a null header to learn both sizes, then again with buffers of those sizes inside
// the header's room.
int32_t BuildTileToPatchXRef(const _QARHeaderRec* update, const _QARHeaderRec* raster, VelmoraPrivHeaders* header,
                             std::byte* rectList, std::byte* tileMap, size_t room, int32_t& outSize) {
  return Build(update, raster, header, rectList, tileMap, room, outSize);
}

int32_t TileXRefRectangles() {
  return g_rectangles;
}
int32_t TileXRefLargestOverlap() {
  return g_largest;
}
int32_t TileXRefMultiplier() {
  return g_multiplier;
}

}  // namespace vl
