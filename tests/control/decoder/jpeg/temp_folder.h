#pragma once
// A fresh folder under the temporary directory, removed with its contents at the end.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quorvex::test_support {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-jpeg-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The folder with a trailing separator, as QX_SaveJpg expects it.
    std::string Folder() const { return path_ + "/"; }

private:
    std::string path_;
};

}  // namespace quorvex::test_support
