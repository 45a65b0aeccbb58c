// Copies of point arrays and coefficient blocks, and the georeference block of point arrays.
#include <tiff60vl/header.h>

#include <cstring>

namespace {

// The array lengths N and M are deduced from the arguments, so a 10-term array can be copied into
// a 12-term one. Nothing compares terms with them: the caller must pass a count that fits both.
// Destination entries from terms onward keep what they held.
template <size_t N, size_t M>
void copyPoly(const double (&from)[N], int32_t degree, int32_t& toDegree, int32_t& toPad, double (&to)[M],
              size_t terms) {
  toDegree = degree;
  // The padding word is set, not copied, so whatever the source held there does not travel.
  toPad = 0;
  for (size_t i = 0; i < terms; ++i) to[i] = from[i];
}

// An NVX polynomial record: a 16-bit degree at byte 0, the coefficients as doubles from byte 8.
template <typename Block>
void copyNVXRecord(const void* record, Block& to, size_t terms) {
  // The record is read through memcpy because an untyped pointer promises no alignment for a
  // 16-bit word or a double.
  const auto* bytes = static_cast<const unsigned char*>(record);
  uint16_t degree;
  std::memcpy(&degree, bytes, sizeof degree);
  // The degree is unsigned on its way in: a stored 0xFFFF becomes 65535, not -1.
  to.Degree = degree;
  to.Pad = 0;
  // Bytes 2 to 7 are skipped. Coefficient i starts at 8 + 8 * i, so 12 terms need a record of 104
  // bytes and 10 terms one of 88.
  for (size_t i = 0; i < terms; ++i) std::memcpy(&to.Coefficients[i], bytes + 8 + 8 * i, sizeof(double));
}

}  // namespace

extern "C" {

// Returns the position behind the last point written, so that calls can be chained to fill one
// array from several sources. With a count below 1 neither pointer is touched.
RefPoint* CopyRefPoints(const RefPoint* source, RefPoint* destination, int32_t count) {
  if (count < 1) return destination;
  // memmove keeps the result right when source and destination overlap.
  std::memmove(destination, source, sizeof(RefPoint) * static_cast<size_t>(count));
  return destination + count;
}

RefPoint* CopyRefPtErrs(const RefPoint* source, RefPoint* destination, int32_t count) {
  return CopyRefPoints(source, destination, count);
}

void CopyGeoStruct(const GeoStruct2* s, GeoStruct2* d) {
  copyPoly(s->Lat.Coefficients, s->Lat.Degree, d->Lat.Degree, d->Lat.Pad, d->Lat.Coefficients, 12);
  copyPoly(s->Lon.Coefficients, s->Lon.Degree, d->Lon.Degree, d->Lon.Pad, d->Lon.Coefficients, 10);
  copyPoly(s->Y.Coefficients, s->Y.Degree, d->Y.Degree, d->Y.Pad, d->Y.Coefficients, 12);
  copyPoly(s->X.Coefficients, s->X.Degree, d->X.Degree, d->X.Pad, d->X.Coefficients, 10);
}

// The version-3 Lon and X arrays have two more terms than version 2 can supply.
void CopyV2GeoStructToV3(const GeoStruct2* s, GeoStruct3* d) {
  copyPoly(s->Lat.Coefficients, s->Lat.Degree, d->Lat.Degree, d->Lat.Pad, d->Lat.Coefficients, 12);
  copyPoly(s->Lon.Coefficients, s->Lon.Degree, d->Lon.Degree, d->Lon.Pad, d->Lon.Coefficients, 10);
  copyPoly(s->Y.Coefficients, s->Y.Degree, d->Y.Degree, d->Y.Pad, d->Y.Coefficients, 12);
  copyPoly(s->X.Coefficients, s->X.Degree, d->X.Degree, d->X.Pad, d->X.Coefficients, 10);
  // Zero makes the two added terms contribute nothing; without this they would keep the
  // destination's earlier contents.
  d->Lon.Coefficients[10] = d->Lon.Coefficients[11] = 0.0;
  d->X.Coefficients[10] = d->X.Coefficients[11] = 0.0;
}

// The version numbers choose which member of each union-like argument is used and must match what
// it holds. Any other pair, 3 to 2 included, leaves the destination as it was.
void CopyGeoStruct3(int32_t sourceVersion, const GeoStructs* s, int32_t destinationVersion, GeoStructs* d) {
  if (sourceVersion == 2 && destinationVersion == 2) {
    CopyGeoStruct(&s->V2, &d->V2);
  } else if (sourceVersion == 2 && destinationVersion == 3) {
    CopyV2GeoStructToV3(&s->V2, &d->V3);
  } else if (sourceVersion == 3 && destinationVersion == 3) {
    const GeoStruct3& a = s->V3;
    GeoStruct3& b = d->V3;
    // Between version-3 blocks all four polynomials carry 12 terms, so Lon and X need no zero
    // filling.
    copyPoly(a.Lat.Coefficients, a.Lat.Degree, b.Lat.Degree, b.Lat.Pad, b.Lat.Coefficients, 12);
    copyPoly(a.Lon.Coefficients, a.Lon.Degree, b.Lon.Degree, b.Lon.Pad, b.Lon.Coefficients, 12);
    copyPoly(a.Y.Coefficients, a.Y.Degree, b.Y.Degree, b.Y.Pad, b.Y.Coefficients, 12);
    copyPoly(a.X.Coefficients, a.X.Degree, b.X.Degree, b.X.Pad, b.X.Coefficients, 12);
  }
}

// The records come in the order X, Lon, Y, Lat, unlike the members of the block. All are untyped
// pointers, so the compiler cannot catch two that are swapped.
void CopyNVXCoefficients(const void* xRecord, const void* lonRecord, const void* yRecord, const void* latRecord,
                         GeoStruct2* d) {
  copyNVXRecord(latRecord, d->Lat, 12);
  copyNVXRecord(lonRecord, d->Lon, 10);
  copyNVXRecord(yRecord, d->Y, 12);
  copyNVXRecord(xRecord, d->X, 10);
}

void CopyNVXCoefficients3(const void* xRecord, const void* lonRecord, const void* yRecord, const void* latRecord,
                          GeoStruct3* d) {
  copyNVXRecord(latRecord, d->Lat, 12);
  copyNVXRecord(lonRecord, d->Lon, 10);
  copyNVXRecord(yRecord, d->Y, 12);
  copyNVXRecord(xRecord, d->X, 10);
  d->Lon.Coefficients[10] = d->Lon.Coefficients[11] = 0.0;
  d->X.Coefficients[10] = d->X.Coefficients[11] = 0.0;
}

// Gathers points scattered behind two pointer arrays into one allocation, which a single release
// frees.
VLGeoRefBlock* ConvertRefPointArrays(const VLRefPointArray* boundaries, const VLRefPointArray* refPoints) {
  // A null array, a null Points or a count below 1 all count as zero points, so they give an empty
  // list and not a failure.
  auto countOf = [](const VLRefPointArray* a) -> size_t {
    return a != nullptr && a->Points != nullptr && a->Count > 0 ? static_cast<size_t>(a->Count) : 0;
  };
  const size_t first = countOf(boundaries), second = countOf(refPoints);
  if (first > 0x7FFF || second > 0x7FFF) return nullptr;  // counts travel as 16-bit words
  const size_t head = (sizeof(VLGeoRefBlock) + 7) / 8 * 8;
  // Room for the boundaries, the reference points and one residual per reference point: 2
  // boundaries and 3 reference points take 2 + 2 * 3 = 8 points.
  const size_t size = head + sizeof(RefPoint) * (first + 2 * second);
  auto* block = static_cast<VLGeoRefBlock*>(AllocateVelmoraTmpMem(static_cast<int32_t>(size), 8));
  if (block == nullptr) return nullptr;
  auto* points = reinterpret_cast<RefPoint*>(reinterpret_cast<unsigned char*>(block) + head);
  block->NumBoundaries = static_cast<int16_t>(first);
  block->NumRefPoints = static_cast<int16_t>(second);
  // These are real pointers into this block, so a byte copy of it elsewhere would still point
  // here. With counts 2 and 3 the lists start at points 0, 2 and 5.
  block->Boundaries = points;
  block->RefPoints = points + first;
  block->Residuals = points + first + second;
  // A null entry keeps its index and stays a zero point, as the allocator zero-fills; the
  // residuals rely on the same.
  for (size_t i = 0; i < first; ++i)
    if (boundaries->Points[i] != nullptr) block->Boundaries[i] = *boundaries->Points[i];
  for (size_t i = 0; i < second; ++i)
    if (refPoints->Points[i] != nullptr) block->RefPoints[i] = *refPoints->Points[i];
  return block;
}

}  // extern "C"
