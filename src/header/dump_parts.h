// The pieces of the header dump: the whole header, palettes, update-record managers and tiles.
#ifndef TIFF60VL_SRC_HEADER_DUMP_PARTS_H
#define TIFF60VL_SRC_HEADER_DUMP_PARTS_H

#include <tiff60vl/header.h>

#include "header/dump_writer.h"
#include "header/field_access.h"

namespace vl {

struct HeaderDumpOptions {
  int mode = 0;                                    // 0 overview, 1 full, 2 with stored offsets
  const VelmoraPrivHeaders* printModes = nullptr;  // print-mode record or none
  int defaultPrintMode = 1;
};

// The whole dump of the record that fields reads; the number of reference points.
int DumpHeader(const FieldReader& fields, const HeaderDumpOptions& options, DumpWriter& out);

// The dump of a header as PrintVelMoraHeader3 makes it, into text; the number of reference points.
int DumpHeaderText(const VelmoraPrivHeaders* header, int mode, int storedSize, int fileOffset,
                   const VelmoraPrivHeaders* printModes, int defaultPrintMode, std::string& text);

// Palette lines of count entries of 4 bytes (red, green, blue, flag) from entries.
void DumpPaletteLines(const uint8_t* entries, uint32_t count, DumpWriter& out);

// The record-manager sections of a version-3 record; each prints nothing for another version.
void DumpAgencyMgr(const FieldReader& fields, DumpWriter& out);
void DumpAREMgr(const FieldReader& fields, DumpWriter& out);
void DumpNOTMgr(const FieldReader& fields, DumpWriter& out);
void DumpNoteMgr(const FieldReader& fields, DumpWriter& out);
void DumpLinkMgr(const FieldReader& fields, DumpWriter& out);
void DumpPatchRectMgr(const FieldReader& fields, DumpWriter& out);
void DumpDisplayTileXRefMgr(const FieldReader& fields, DumpWriter& out);

// A line saying that a part of the header cannot be printed because its bytes are not in the block.
void DumpNotInBlock(const FieldReader& fields, const char* what, size_t bytes, uint32_t slot, DumpWriter& out);

}  // namespace vl

#endif
