// The numbered error vocabulary: each number with its text, which ends in "#" and the number.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vl {

// Holds the numbered error texts as a compile-time table and proves its form while compiling. Each
// row pairs a number with a text that repeats the number after a "#". endsWithOwnNumber checks one
// row, wellFormed runs it over the table and also compares neighbouring numbers, and the
// static_assert at the end stops the build when either check fails. Nothing of this runs in the
// program, so a row can be changed or added without a separate test of its form.
struct NumberedError {
  // Numbers may leave gaps, as from 21 to 80, so a number is not an index into the array.
  int32_t number;
  // A view of a string literal, which lives as long as the program; the view owns nothing.
  std::string_view text;
};

// clang-format off
inline constexpr std::array<NumberedError, 102> kNumberedErrors{{
    {0, "File Open Error #0"},
    {1, "Flush File Error #1"},
    {2, "Close File Error #2"},
    {3, "Error Reading TIFF Header #3"},
    {4, "Error Reading Image Data #4"},
    {5, "Error Reading Color Data #5"},
    {6, "Error Writing Header #6"},
    {7, "Error Writing Image Data #7"},
    {8, "Error Writing Color Data #8"},
    {9, "Unsupported Image Type #9"},
    {10, "No Thumbnail Present #10"},
    {11, "Not Enough Memory #11"},
    {12, "Error Error Error #12"},
    {13, "Warning Warning Warning #13"},
    {14, "Awaiting User #14"},
    {15, "User Query #15"},
    {16, "Operational Error #16"},
    {17, "Not a BMP Image #17"},
    {18, "BMP Compressed #18"},
    {19, "Error Reading BMP Image BMIH #19"},
    {20, "Error Writing BMP Image BMFH #20"},
    {21, "Error Writing BMP Image BMIH #21"},
    {80, "Tif Unsupported Bits Per Sample #80"},
    {81, "Tif Unsupported Color Format #81"},
    {82, "Tif Unsupported Photometeric Mask #82"},
    {83, "Tif Unsupported Phototmeteric Depth #83"},
    {84, "Tif Unknown Photometric Method #84"},
    {85, "Tif Bad Bits per Sample #85"},
    {86, "Tif Unknown Algorithm #86"},
    {96, "Tif Directory Seek Error #96"},
    {97, "Tif Directory Count Read Error #97"},
    {98, "Tif Directory No Memory Available Error #98"},
    {99, "Tif Directory Read Error #99"},
    {100, "Tif Directory Sort Error #100"},
    {101, "Tif Unknown Field Error #101"},
    {102, "Tif Directory Wrong Data Type Error #102"},
    {103, "Tif Directory Missing Field Error 1 #103"},
    {104, "Tif Directory Missing Field Error 2 #104"},
    {105, "Tif Directory Fetch Data Error #105"},
    {106, "Tif Directory Rational Error #106"},
    {107, "Tif Directory Incorrect Counter Error #107"},
    {108, "Tif Different Per Sample Error #108"},
    {109, "Tif Directory Count Mismatch Error #109"},
    {110, "Tif Directory No Array Memory Error #110"},
    {111, "Tif Directory No Field Memory Error #111"},
    {112, "Tif Directory Internal Error #112"},
    {113, "Tif Directory Modify TAG Error #113"},
    {114, "Tif Directory Channel Handle Error #114"},
    {115, "Tif Directory Bad Value Error #115"},
    {116, "Tif Directory Unknown TAG Error #116"},
    {117, "Tif Directory Flush Error #117"},
    {118, "Tif Directory Write Error #118"},
    {119, "Tif Directory Write Counter Error #119"},
    {120, "Tif Directory Write Content Error #120"},
    {121, "Tif Directory Write Link Error #121"},
    {122, "Tif Directory Write Field Error #122"},
    {123, "Tif Directory Fetch Count Error 1 #123"},
    {124, "Tif Directory Fetch Count Error 2 #124"},
    {125, "Tif Directory Fetch Link Error 1 #125"},
    {126, "Tif Directory Fetch Link Error 2 #126"},
    {128, "Tif Dump Mode No Memory Error #128"},
    {129, "Tif FAX Scanline Error 1 #129"},
    {130, "Tif FAX Scanline Error 2 #130"},
    {131, "Tif FAX Scanline Error 3 #131"},
    {132, "Tif FAX Bits per Sample Error #132"},
    {133, "Tif FAX No Memory Error #133"},
    {134, "Tif FAX NULL Row Error #134"},
    {135, "Tif FAX Bad Code Error 1 #135"},
    {136, "Tif FAX Bad Code Error 2 #136"},
    {144, "Tif LZW Horizontal Difference Error #144"},
    {145, "Tif LZW Predictor Error #145"},
    {146, "Tif LZW No Memory Error #146"},
    {147, "Tif LZW Old Codes Error #147"},
    {148, "Tif LZW Not Enough Data Error #148"},
    {149, "Tif LZW Unterminated Stripe Error #149"},
    {160, "Tif Open Mode Error #160"},
    {161, "Tif Open Error #161"},
    {162, "Tif Open No Memory Error #162"},
    {163, "Tif Open Error Not TIFF Image 1 #163"},
    {164, "Tif Open Error Not TIFF Image 2 #164"},
    {165, "Tif Open Error Append Error #165"},
    {166, "Tif Packbits Error #166"},
    {176, "Tif Read Mode Error #176"},
    {177, "Tif Read Row Error #177"},
    {178, "Tif Read Sample Error #178"},
    {179, "Tif Read Access Error #179"},
    {180, "Tif Read Strip Error #180"},
    {181, "Tif Read Seek Error #181"},
    {182, "Tif Read Error #182"},
    {183, "Tif Read No Memory Error #183"},
    {192, "Tif Write Length Error #192"},
    {193, "Tif Write Sample Error #193"},
    {194, "Tif Write Access Error #194"},
    {195, "Tif Write Strip Error #195"},
    {196, "Tif Write Mode Error #196"},
    {197, "Tif Write Width Error #197"},
    {198, "Tif Write Planar Error #198"},
    {199, "Tif Write No Memory Error 1 #199"},
    {200, "Tif Write No Memory Error 2 #200"},
    {201, "Tif Write No Memory Error 3 #201"},
    {202, "Tif Write Seek Error #202"},
    {203, "Tif Write Error #203"},
}};
// clang-format on

namespace detail {

// Reads the digits behind the last "#" back into a number and compares it with the row's own: "Tif
// Read Error #182" goes through 1, 18 and 182.
constexpr bool endsWithOwnNumber(const NumberedError& e) {
  // rfind takes the last "#", so an earlier one in the wording would do no harm. Without any "#",
  // npos + 1 wraps to 0 and the whole text is examined, which fails at its first character that is
  // not a digit.
  std::string_view digits = e.text.substr(e.text.rfind('#') + 1);
  int32_t value = 0;
  for (char c : digits) {
    // Anything behind the number, even a blank or a full stop, rejects the row.
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // The test for empty digits matters for number 0: a text ending in a bare "#" would leave value
  // at 0 and pass as a match.
  return !digits.empty() && value == e.number;
}

// The array's fixed size is covered too. If it is raised without adding a row, the spare element
// is number 0 with an empty text, which has no digits and fails; more rows than the size do not
// compile at all. A new row therefore needs the size raised by one.
constexpr bool wellFormed() {
  for (std::size_t i = 0; i < kNumberedErrors.size(); ++i) {
    if (!endsWithOwnNumber(kNumberedErrors[i])) return false;
    // The comparison is strict, so a duplicate number fails as well as a descending one. Row 0 has
    // no predecessor, and i - 1 would wrap there, hence the test of i first.
    if (i > 0 && kNumberedErrors[i - 1].number >= kNumberedErrors[i].number) return false;
  }
  return true;
}

}  // namespace detail

// Evaluated in every source that includes this header, so a badly placed or misnumbered row shows
// up as a compile error.
static_assert(detail::wellFormed(), "numbered errors: ascending numbers, each text ending in its own number");

}  // namespace vl
