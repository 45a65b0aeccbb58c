// The exported header dump entry points: buffers, print modes, log file and the manager dumps.
#include <tiff60vl/header.h>

#include <tiff60vl/frame.h>
#include "header/dump_parts.h"
#include "header/dump_tables.h"
#include "header/header_memory.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace {

// Passed as fileOffset, this marks a header that lies in the caller's memory instead of one read
// from a file. It switches on the check in Refused and makes DumpBlockSize take the size the
// record declares.
constexpr int kInMemory = -1;
constexpr int kDumpRefused = -1;

// A header in memory of the caller's own reaches as far as the library can know, its fixed part: one whose
// texts and points lie behind it is refused (told in the last-error text), instead of a dump that shows them
// missing.
bool Refused(const VelmoraPrivHeaders* header, int fileOffset) {
  // A header read from a file passes without this check, since its stored size bounds the dump.
  return fileOffset == kInMemory && !vl::followableHeader(header, "PrintVelMoraHeader");
}
constexpr int kToFileSizeOtherwise = 20000;

const uint8_t* Bytes(const VelmoraPrivHeaders* header) {
  return reinterpret_cast<const uint8_t*>(header);
}

// The block size a dump may rely on: the stored size of a stored header, else what the record declares.
size_t DumpBlockSize(const VelmoraPrivHeaders* header, int storedSize, int fileOffset) {
  if (fileOffset == kInMemory) return vl::HeaderBlockSize(Bytes(header));
  // A zero or negative stored size becomes an empty block; cast directly, -1 would turn into the
  // largest size_t and the reader would have no bound.
  return storedSize > 0 ? static_cast<size_t>(storedSize) : 0;
}

using ManagerDump = void (*)(const vl::FieldReader&, vl::DumpWriter&);

// Shared body of the manager exports. It returns the length of the text added, and 0 for a null
// buffer, a record of another version, a refused header or exhausted memory. No buffer size is
// passed, so the caller must have room for the whole section.
int RunManagerDump(ManagerDump dump, PrivateExtendedHeader3* header, char* buffer, char** end) {
  const auto* record = reinterpret_cast<const uint8_t*>(header);
  if (!buffer || vl::RecordVersionOf(record) != 3) return 0;
  if (!vl::followableHeader(reinterpret_cast<const VelmoraPrivHeaders*>(header), "PrintVLHeaderManager")) return 0;
  try {
    // The section is built in a string first, so running out of memory while dumping leaves the
    // caller's buffer and *end as they were.
    std::string text;
    vl::DumpWriter out(text);
    dump(vl::FieldReader(record, vl::HeaderBlockSize(record)), out);
    char* newEnd = vl::AppendToCallerBuffer(buffer, text);
    if (end) *end = newEnd;
    return static_cast<int>(text.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// One per thread, so threads do not overwrite each other's names; a returned pointer holds its
// text until the same thread calls PrintVLType without a buffer again.
thread_local char g_typeName[128];

}  // namespace

namespace vl {

// Allocation failures pass through to the caller. The exported functions below catch them, because
// no exception may cross the C interface.
int DumpHeaderText(const VelmoraPrivHeaders* header, int mode, int storedSize, int fileOffset,
                   const VelmoraPrivHeaders* printModes, int defaultPrintMode, std::string& text) {
  DumpWriter out(text);
  HeaderDumpOptions options;
  options.mode = mode;
  options.printModes = printModes;
  options.defaultPrintMode = defaultPrintMode;
  return DumpHeader(FieldReader(Bytes(header), DumpBlockSize(header, storedSize, fileOffset)), options, out);
}

}  // namespace vl

extern "C" {

int PrintVelMoraHeader3(VelmoraPrivHeaders* header, int mode, int storedSize, int fileOffset, char* buffer,
                        int /*byteOrder*/, VelmoraPrivHeaders* printModes, int defaultPrintMode) {
  if (Refused(header, fileOffset)) return kDumpRefused;
  try {
    std::string text;
    const int result = vl::DumpHeaderText(header, mode, storedSize, fileOffset, printModes, defaultPrintMode, text);
    if (buffer) vl::AppendToCallerBuffer(buffer, text);
    return result;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int PrintVelMoraHeader(VelmoraPrivHeaders* header, int mode, int storedSize, int fileOffset, char* buffer,
                       int byteOrder) {
  return PrintVelMoraHeader3(header, mode, storedSize, fileOffset, buffer, byteOrder, nullptr, 1);
}

// The result depends on logPath: with one it is what AppendLogMessage returns, without one the
// number of reference points. A mode outside 0 to 2 gives 0 before the header is looked at; a
// refused header or exhausted memory gives -1.
int PrintVLHdrToFile3(VelmoraPrivHeaders* header, char* buffer, const char* logPath, int mode,
                      VelmoraPrivHeaders* printModes, int defaultPrintMode) {
  if (mode < 0 || mode > 2) return 0;
  if (Refused(header, kInMemory)) return -1;
  try {
    const auto* record = Bytes(header);
    int storedSize = kToFileSizeOtherwise;
    if (vl::RecordVersionOf(record) == 3) {
      const vl::FieldReader fields(record, vl::kUnknownSize);
      storedSize = fields.I32(VLF_StaticHdSize) + fields.I32(VLF_PatchdHdSize);
    }
    std::string text;
    const int result = vl::DumpHeaderText(header, mode, storedSize, kInMemory, printModes, defaultPrintMode, text);
    // The buffer is filled before the log is written, so the caller has the text whatever the log
    // call returns.
    if (buffer) vl::AppendToCallerBuffer(buffer, text);
    if (logPath) return AppendLogMessage(logPath, text.c_str());
    return result;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int PrintVLHdrToFile(VelmoraPrivHeaders* header, char* buffer, const char* logPath, int mode) {
  return PrintVLHdrToFile3(header, buffer, logPath, mode, nullptr, 1);
}

// Writes from the start of the buffer, cuts the text to fit and returns its full length without
// the terminator. For 1000 characters and a bufferSize of 256 it copies 255, ends them with a null
// and returns 1000. A null buffer or zero size therefore just measures; allocate one byte more
// than the result.
int32_t PrintVLHdrToBuffer(VelmoraPrivHeaders* header, int mode, VelmoraPrivHeaders* printModes,
                           int defaultPrintMode, char* buffer, uint32_t bufferSize) {
  if (Refused(header, kInMemory)) {
    if (buffer && bufferSize > 0) buffer[0] = '\0';
    return -1;
  }
  try {
    std::string text;
    vl::DumpHeaderText(header, mode, 0, kInMemory, printModes, defaultPrintMode, text);
    if (buffer && bufferSize > 0) {
      // The test for bufferSize above 0 must stay ahead of this subtraction, which is unsigned and
      // would wrap at 0.
      const size_t n = std::min<size_t>(text.size(), bufferSize - 1);
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
    }
    return text.size() > INT32_MAX ? -1 : static_cast<int32_t>(text.size());
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

char* PrintVLType(int32_t sourceFormat, char* buffer) {
  const std::string_view name = vl::SourceFormatText(sourceFormat);
  char* target = buffer ? buffer : g_typeName;
  // A caller's buffer gets the whole name and must hold it plus the terminator; the thread's own
  // buffer cuts it at 127 characters.
  const size_t length = buffer ? name.size() : std::min(name.size(), sizeof g_typeName - 1);
  std::memcpy(target, name.data(), length);
  target[length] = '\0';
  return target;
}

int PrintLogicalPalette(const unsigned char* palette, char* buffer, const char* logPath) {
  if (!palette) return 0;
  // The entry count is a 16-bit little-endian value at byte 2 and the 4-byte entries start at byte
  // 4, so a count of 256 needs 1028 readable bytes.
  const uint32_t count = vl::LoadLE<uint16_t>(palette + 2);
  try {
    std::string text;
    vl::DumpWriter out(text);
    vl::DumpPaletteLines(palette + 4, count, out);
    if (buffer) vl::AppendToCallerBuffer(buffer, text);
    // The log's result is not passed on: the entry count is returned either way, unlike in
    // PrintVLHdrToFile3.
    if (logPath) AppendLogMessage(logPath, text.c_str());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return static_cast<int>(count);
}

// This and the exports after it differ just in the section they hand to RunManagerDump, whose
// return values and buffer rules apply to them all.
int PrintADNMgr(PrivateExtendedHeader3* header, char* buffer, char** end) {
  return RunManagerDump(vl::DumpAgencyMgr, header, buffer, end);
}
int PrintAREMgr(PrivateExtendedHeader3* header, char* buffer, char** end) {
  return RunManagerDump(vl::DumpAREMgr, header, buffer, end);
}
int PrintNOTMgr(PrivateExtendedHeader3* header, char* buffer, char** end) {
  return RunManagerDump(vl::DumpNOTMgr, header, buffer, end);
}
int PrintNOTEMgr(PrivateExtendedHeader3* header, char* buffer, char** end) {
  return RunManagerDump(vl::DumpNoteMgr, header, buffer, end);
}
int PrintLINKMgr(PrivateExtendedHeader3* header, char* buffer, char** end) {
  return RunManagerDump(vl::DumpLinkMgr, header, buffer, end);
}
int PrintDisplayTileXRefMgr(PrivateExtendedHeader3* header, char* buffer, char** end) {
  return RunManagerDump(vl::DumpDisplayTileXRefMgr, header, buffer, end);
}

}  // extern "C"
