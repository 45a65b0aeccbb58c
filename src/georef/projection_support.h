// Internal companion of the patch support switch.
#pragma once

namespace vl::georef {

/// Forgets the patch support answer kept since the first call, so that the next call
/// reads the setting again. Only tests, which change the setting, need this.
void forgetNcePatchSupport();

}  // namespace vl::georef
