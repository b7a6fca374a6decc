// The settings file comes from disk and may have been edited or damaged: loading the settings
// record from any registry file must end cleanly with every value the viewer indexes by in
// range and every text terminated inside its buffer.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/registry/registry_file.h"
#include "platform/registry/registry_testing.h"
#include "viewer/media/curent_set.h"

namespace {

using quorvex::viewer::CCurentSet;

const std::filesystem::path& RegistryDir() {
    // Never destroyed: the exit handler below still needs it.
    static const auto* dir = new std::filesystem::path([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_fuzz_settings_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ::setenv("QUORVEX_HOME", pattern.c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(RegistryDir().parent_path(), ec);
        });
        return std::filesystem::path(pattern) / "registry";
    }());
    return *dir;
}

template <size_t N>
void RequireTerminated(const char (&text)[N]) {
    if (std::memchr(text, '\0', N) == nullptr) std::abort();
}

template <typename T, size_t N>
void RequireWithin(const T (&values)[N], int32_t lo, int32_t hi) {
    for (const T& v : values) {
        if (int32_t(v) < lo || int32_t(v) > hi) std::abort();
    }
}

void CheckUsable(const CCurentSet& s) {
    RequireWithin(s.SCALE_LEVEL, 0, 3);
    for (const auto& row : s.P_BL_SK_MASK_ARR) RequireWithin(row, 0, quorvex::viewer::kQualityLevelCount - 1);
    for (int32_t standard : s.PAL_NTSC_MASK) {
        if (standard != 0 && standard != 2 && standard != 4) std::abort();
    }
    RequireWithin(s.WINDOW_TO_CAM, 0, 5);
    RequireWithin(s.CAMCHECK, 0, 6);
    if (s.FOTO_SCALE_LEVEL < 0 || s.FOTO_SCALE_LEVEL > 2) std::abort();
    if (s.PTZACTIVECAM < 0 || s.PTZACTIVECAM > 5) std::abort();
    if (s.SKIN != 0 && s.SKIN != 1) std::abort();
    RequireTerminated(s.PATH_JPG);
    RequireTerminated(s.CALLBACKPATH);
    RequireTerminated(s.TVS);
    for (const auto& number : s.TELNUMBER) RequireTerminated(number);
    for (const auto& name : s.SENSORSTR) RequireTerminated(name);
    for (int camera = 0; camera < quorvex::viewer::kCameraCount; ++camera) {
        const quorvex::viewer::PtzCameraRecord cam = quorvex::viewer::ReadCamRecord(s, camera);
        if (cam.model < 0 || cam.model >= quorvex::viewer::kPtzModelCount) std::abort();
        RequireTerminated(cam.description);
        for (const auto& name : cam.presetNames) RequireTerminated(name);
    }
    for (const auto& r : s.IM_RECT) {
        for (int32_t c : {r.left, r.top, r.right, r.bottom}) {
            if (c < -32767 || c > 32767) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Files that do not parse are the registry file's own fuzz target; they load as a first run.
    quorvex::win::registry_detail::RegKey tree;
    std::string error;
    if (!quorvex::win::registry_detail::ParseRegistryFile(text, &tree, &error)) return 0;

    std::filesystem::create_directories(RegistryDir());
    std::ofstream(RegistryDir() / "HKEY_CURRENT_USER.reg", std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    quorvex::win::registry_testing::DropCacheForTesting();
    CCurentSet set;
    set.Load();
    CheckUsable(set);
    return 0;
}
