/*
 * Saving JPEG pictures answers E_NOTIMPL for every camera, path and mode.
 */
#include "control/link/control/decoder_seam.h"

namespace quorvex::control {

win::HRESULT DecoderSeam::SaveJpg(int, const char*, int32_t) { return win::E_NOTIMPL; }

}  // namespace quorvex::control
