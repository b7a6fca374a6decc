#pragma once
// Per-camera folders of saved pictures: <root>/Cam<N>/, as the control wants them (with the
// trailing separator: it appends file names to the folder text as it stands).
#include <string>

namespace quorvex::cli {

// "<root>/Cam<camera + 1>/" with root made absolute.
std::string CameraFolder(const std::string& root, int camera);

// Number of .jpg files in a folder (0 when it does not exist).
int CountJpegFiles(const std::string& folder);

}  // namespace quorvex::cli
