/*
 * Builds the per-camera picture folder path that the control appends file names to, and counts the
 * .jpg files already in such a folder.
 */
#include "tools/quorvex-cli/picture_folders.h"

#include <filesystem>
#include <system_error>

namespace quorvex::cli {

namespace fs = std::filesystem;

std::string CameraFolder(const std::string& root, int camera) {
    std::error_code ec;
    fs::path base = fs::absolute(root, ec);
    // If making the path absolute fails, the root is used as given.
    if (ec) base = root;
    return (base.lexically_normal() / ("Cam" + std::to_string(camera + 1))).string() + "/";
}

int CountJpegFiles(const std::string& folder) {
    std::error_code ec;
    int count = 0;
    // Any directory error ends the scan, and the count so far is returned; a missing folder gives
    // 0.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".jpg" && it->is_regular_file(ec)) ++count;
    return count;
}

}  // namespace quorvex::cli
