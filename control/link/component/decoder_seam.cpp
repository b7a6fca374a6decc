/*
 * SaveJpg passes the request straight to the decompressor and always reports S_OK.
 */
#include "control/link/component/decoder_seam.h"

namespace quorvex::control {

win::HRESULT DecoderSeam::SaveJpg(int camera, const char* path, int32_t mode) {
    decompressor_.QX_SaveJpg(camera, path, mode);
    return win::S_OK;
}

}  // namespace quorvex::control
