// Field scanning over mapped data against the stream-and-copy reading it replaces.
#include <tiff60vl/fileio.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Builds comma-separated records with CRLF ends in memory and times two ways of summing their
// fields as numbers. Both benchmarks make their text the same way before the timed loop, so their
// byte rates compare. One scans with CMappedFile and converts fields where they lie; the other
// copies lines and fields out of a string stream.
std::string records(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += "Point" + std::to_string(i) + "," + std::to_string(45.0 + i * 1e-4) + "," +
            std::to_string(-122.5 - i * 1e-4) + "," + std::to_string(i % 4096) + "\r\n";
  }
  return text;
}

void BM_MappedFileFields(benchmark::State& state) {
  std::string text = records(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CMappedFile file;
    file.MapSysMem(text.data(), text.size());
    file.SpecifyLineEnds("\r\n");
    file.SpecifyRecordDelimiters(",");
    double sum = 0;
    for (;;) {
      // Taken before the search, which moves the current offset on; the conversion below needs the
      // field's start.
      const uint32_t start = file.GetCurFileOffset();
      int32_t length = 0;
      size_t offset = 0;
      const int32_t result = file.FindNextDelimiter(0, length, offset);
      sum += CMappedFile::GetDoubleFromField(text.data() + start, length);
      // Tested after the conversion, so the field on which the scan ends is still added.
      if (result < 0) break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MappedFileFields)->Arg(10000);

// The peer: lines and fields copied out of a string stream, then converted.
void BM_StreamFields(benchmark::State& state) {
  const std::string text = records(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::istringstream in(text);
    std::string line;
    double sum = 0;
    // This splits at the line feed only, so the last field keeps its carriage return, where strtod
    // stops.
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string field;
      while (std::getline(fields, field, ',')) sum += std::strtod(field.c_str(), nullptr);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StreamFields)->Arg(10000);

}  // namespace
