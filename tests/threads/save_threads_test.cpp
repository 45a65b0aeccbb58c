// Bitmap saves on many threads at once, each thread with its own rotation, datum and I/O callback.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <functional>
#include <utility>
#include <vector>

#include <tiff60vl/tiff60vl.h>

#include "writer/writer_support.h"

namespace {

constexpr int kSavers = 8;

thread_local int t_who = -1;
std::array<std::atomic<int>, kSavers> g_own_calls{};
std::array<std::atomic<int>, kSavers> g_foreign_calls{};

// One callback per saver, so that a write calling another thread's callback shows.
template <int N>
int32_t progress(void*, int32_t) {
  ++(t_who == N ? g_own_calls : g_foreign_calls)[N];
  return 1;
}
template <int... N>
constexpr std::array<TIFFIOCallbackRoutine, kSavers> callbacks(std::integer_sequence<int, N...>) {
  return {progress<N>...};
}
constexpr auto kCallbacks = callbacks(std::make_integer_sequence<int, kSavers>{});

struct Saver {
  int datum;  // application index
  int rotate;
  double angle;
};
Saver saver(int who) {
  constexpr int kDatums[] = {1, 3, 7, 8};
  return {kDatums[who % 4], who % 2, 7.5 * who + 5.0};
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SaveThreads : public ::testing::Test {
 protected:
  std::string file(const std::string& folder, int who, const char* name) const {
    const std::filesystem::path p = dir_.path / folder / std::to_string(who);
    std::filesystem::create_directories(p);
    return (p / name).string();
  }

  // A bitmap save with the saver's rotation, then a tiled save, which keeps the rotation the thread set;
  // each with the saver's callback installed. `sync` runs between the two.
  void save(const std::string& folder, int who, const std::function<void()>& sync) {
    const Saver s = saver(who);
    const TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.93, -69.9, 70, 100}};
    SetTIFFIOCallbackRoutine(kCallbacks[who]);
    EXPECT_EQ(TIF_Save(file(folder, who, "plain.tif").c_str(), bitmap_.data(), bitmap_.size(), -1, s.datum, 0,
                       nullptr, 2, 0, points, 80000, 1, 300, 9102, 1, s.rotate, s.angle),
              0)
        << who;
    sync();
    SetTIFFIOCallbackRoutine(kCallbacks[who]);
    EXPECT_EQ(TIF_Save_Tiled(file(folder, who, "tiled.tif").c_str(), bitmap_.data(), bitmap_.size(), -1, s.datum,
                             0, nullptr, 2, 0, points, 80000, 5, 300, 32, 32, 9102, 1),
              0)
        << who;
  }

  vltest::writer::ScratchDir dir_{"tiff60vl_save_threads"};
  std::vector<uint8_t> bitmap_ = vltest::writer::make_bitmap(100, 70, 8);
};

TEST_F(SaveThreads, EachThreadWritesWithItsOwnRotationDatumAndCallback) {
  // The files each saver's settings give when one thread writes them all, one after the other.
  std::thread alone([&] {
    for (int who = 0; who < kSavers; ++who) {
      t_who = who;
      save("alone", who, [] {});
    }
  });
  alone.join();
  for (auto& n : g_own_calls) n = 0;

  // Every thread sets its rotation before any thread writes its tiled file.
  std::barrier meet(kSavers);
  std::vector<std::thread> threads;
  for (int who = 0; who < kSavers; ++who)
    threads.emplace_back([&, who] {
      t_who = who;
      meet.arrive_and_wait();
      save("together", who, [&] { meet.arrive_and_wait(); });
    });
  for (std::thread& t : threads) t.join();

  for (int who = 0; who < kSavers; ++who) {
    EXPECT_EQ(g_foreign_calls[who], 0) << "callback of saver " << who << " called by another thread's write";
    EXPECT_GT(g_own_calls[who], 0) << who;
    for (const char* name : {"plain.tif", "tiled.tif"}) {
      const std::string expected = slurp(file("alone", who, name));
      ASSERT_FALSE(expected.empty()) << who << " " << name;
      EXPECT_TRUE(slurp(file("together", who, name)) == expected) << "saver " << who << ": " << name;
    }
  }
}

}  // namespace
