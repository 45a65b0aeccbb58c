// Chart names of the old datum-shift list, used when no shift file can be read.
#pragma once

#include <iterator>
#include <string_view>

namespace vl::datum_tables {

// NLF04_1 appears seven times: the list is kept as issued.
// clang-format off
inline constexpr std::string_view kOldDatumCharts[] = {
    "NLA01_1", "NLA01_2", "NLA02_1", "NLA02_2", "NLA02_3", "NLA03_1", "NLA03_2", "NLA03_3",
    "NLA04_1", "NLA04_2", "NLA04_3", "NLA05_1", "NLA05_2", "NLA06_1", "NLA06_2", "NLA07_1",
    "NLA07_2", "NLA08_1", "NLA08_2", "NLA09_1", "NLA10_1", "NLA10_2", "NLB01_1", "NLB02_1",
    "NLB02_2", "NLB02_3", "NLB03_1", "NLB03_2", "NLB03_3", "NLB04_1", "NLB05_1", "NLB06_1",
    "NLB07_1", "NLB08_1", "NLB09_1", "NLB09_2", "NLB09_3", "NLC01_1", "NLC02_1", "NLC02_2",
    "NLC02_3", "NLC03_1", "NLC03_2", "NLC03_3", "NLC04_1", "NLC05_1", "NLC05_2", "NLC05_3",
    "NLC05_4", "NLC06_1", "NLC07_1", "NLC07_2", "NLC07_3", "NLC07_4", "NLC07_5", "NLC07_6",
    "NLC07_7", "NLC07_8", "NLC08_1", "NLC08_2", "NLC08_3", "NLC08_4", "NLC09_1", "NLC09_2",
    "NLC10_1", "NLC10_2", "NLC10_3", "NLD01_1", "NLD02_1", "NLD02_2", "NLD02_3", "NLD03_1",
    "NLD04_1", "NLD04_2", "NLD04_3", "NLD04_4", "NLD04_5", "NLD04_6", "NLD05_1", "NLD05_2",
    "NLD05_3", "NLD05_4", "NLD06_1", "NLD06_2", "NLD06_3", "NLD06_4", "NLD07_1", "NLD07_2",
    "NLD07_3", "NLD07_4", "NLD07_5", "NLD08_1", "NLD08_2", "NLD08_3", "NLD09_1", "NLD09_2",
    "NLD09_3", "NLE01_1", "NLE02_1", "NLE02_2", "NLE03_1", "NLE03_2", "NLE04_1", "NLE05_1",
    "NLE05_2", "NLE06_1", "NLE07_1", "NLE07_2", "NLE08_1", "NLE09_1", "NLE09_2", "NLE09_3",
    "NLE10_1", "NLF01_1", "NLF02_1", "NLF02_2", "NLF02_3", "NLF02_4", "NLF02_5", "NLF03_1",
    "NLF03_2", "NLF03_3", "NLF03_4", "NLF03_5", "NLF03_6", "NLF03_7", "NLF03_8", "NLF03_9",
    "NLF04_1", "NLF04_1", "NLF04_1", "NLF04_1", "NLF04_1", "NLF04_1", "NLF04_1", "NLF04_2",
    "NLF04_3", "NLF04_4", "NLF04_5", "NLF04_6", "NLF04_7", "NLF04_8", "NLF04_9", "NLF05_1",
    "NLF05_2", "NLF05_3", "NLF05_4", "NLF05_5", "NLF05_6", "NLF05_7", "NLF05_8", "NLF06_1",
    "NLF06_2", "NLF06_3", "NLF06_4", "NLF06_5", "NLF06_6", "NLF06_7", "NLF06_8", "NLF07_1",
    "NLF07_2", "NLF07_3", "NLF07_4", "NLF07_5", "NLF07_6", "NLF08_1", "NLF08_2", "NLF08_3",
    "NLF08_4", "NLG01_1", "NLG02_1", "NLG02_2", "NLG03_1", "NLG03_2", "NLG03_3", "NLG03_4",
    "NLG03_5", "NLG04_1", "NLG05_1", "NLG05_2", "NLG05_3", "NLG05_4", "NLG05_5", "NLG06_1",
    "NLG07_1", "NLG08_1", "NLG09_1", "NLG10_1", "NLH01_1", "NLH02_1", "NLH02_2", "NLH03_1",
    "NLH03_2", "NLH03_3", "NLH03_4", "NLH03_5", "NLH03_6", "NLH04_1", "NLH05_1", "NLH06_1",
    "NLH06_2", "NLH06_3", "NLH07_1", "NLH07_2", "NLH07_3", "NLH08_1", "NLH09_1", "G0050_1",
    "G0104_1", "G0104_2", "G0104_3", "G0104_4", "G0104_5", "G0105_1", "G0105_2", "G0105_3",
    "G0105_4", "G0106_1", "G0106_2", "G0106_3", "G0106_4", "G0106_5", "G0107_1", "G0107_2",
    "G0107_3", "G0107_4", "G0107_5", "G0107_6", "G0108_1", "G0108_2", "G0108_3", "G0NR5_1",
    "G0NR5_2", "G0NR5_3", "G0NR5_4", "G0NR5_5", "G0NR5_6", "G0NR5_7", "G0NR5_8", "G0NR6_1",
    "G0NR6_2", "G0NR6_3", "G0NR6_4",
};
// clang-format on
static_assert(std::size(kOldDatumCharts) == 243);

}  // namespace vl::datum_tables
