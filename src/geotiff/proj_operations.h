// PROJ for the exact model: one context per thread, the CRSs and operations made in it, and what one thread
// learnt from PROJ's database kept for all threads as plain values.
#pragma once

#include <proj.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vl {

struct PjDeleter {
  void operator()(PJ* p) const { proj_destroy(p); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

/// The calling thread's PROJ context (logging off, no network), null when PROJ cannot start one.
PJ_CONTEXT* projContext();

/// What one thread learnt from PROJ's database, for all threads: the questions a CRS asks of the database
/// cost as much as describing a hundred small charts, once in every thread. A value is made once, by the
/// first thread that asks for its key (the others wait for it); plain values only, never PROJ objects.
template <class Value>
class SharedOnce {
 public:
  template <class Make>
  Value get(const std::string& key, Make make) {
    std::shared_ptr<Entry> entry;
    {
      std::lock_guard guard(lock_);
      auto it = entries_.find(key);
      if (it != entries_.end()) {
        entry = it->second;
      } else if (entries_.size() < kMaxEntries) {
        entry = std::make_shared<Entry>();
        entries_.emplace(key, entry);
      }
    }
    if (!entry) return make();  // a process of this many CRSs makes the rest in each thread
    std::call_once(entry->once, [&] { entry->value = make(); });
    return entry->value;
  }

 private:
  static constexpr size_t kMaxEntries = 4096;
  struct Entry {
    std::once_flag once;
    Value value;
  };
  std::mutex lock_;
  std::map<std::string, std::shared_ptr<Entry>> entries_;
};

/// The CRS of a definition (EPSG code, PROJJSON, WKT or PROJ string), without a bound datum transformation
/// when `unbound`, as model coordinates are on the CRS itself; null when it is no CRS.
PjPtr createCrs(PJ_CONTEXT* ctx, const std::string& definition, bool unbound = true);

/// The geographic CRS a chart's latitudes and longitudes are given on: its own datum and ellipsoid, counted
/// in degrees east of Greenwich whatever unit and prime meridian the CRS itself counts in.
PjPtr greenwichGeographic(PJ_CONTEXT* ctx, const PJ* crs);

/// The operation, in the calling thread, from the CRS `definition` to `target` (CRS texts as createCrs
/// takes them; an empty target is the greenwichGeographic of `definition`), coordinates in the order PROJ
/// normalises for visualisation (longitude or easting first). Kept for the thread; null when PROJ has none,
/// and `why` (when given) says which CRS it could not read.
PJ* operationFor(const std::string& definition, const std::string& target = {}, std::string* why = nullptr);

/// The kind of a CRS text: 1 geographic, 2 projected, 3 any other CRS, 0 when PROJ reads no CRS in it.
int crsKindOf(const std::string& text, std::string* why = nullptr);

}  // namespace vl
