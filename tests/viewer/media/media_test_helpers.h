#pragma once
// Small helpers shared by the media tests.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "viewer/media/thumbnail_list.h"

namespace quorvex::viewer {

// "width,height,pix_fmt,frames" of the file's video stream as ffprobe reads it (frames
// counted by decoding), or ffprobe's error text.
inline std::string ProbeVideo(const std::filesystem::path& path) {
    const std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                            "stream=width,height,pix_fmt,nb_read_frames -of csv=p=0 '" + path.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[256];
    while (pipe && fgets(buf, sizeof buf, pipe.get())) out += buf;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// True once the first count entries of the list have their previews.
inline bool PreviewsLoaded(ThumbnailList& list, int count) {
    SnapshotThumbnail entry;
    for (int i = 0; i < count; ++i)
        if (!list.Read(i, &entry) || !entry.loaded) return false;
    return true;
}

}  // namespace quorvex::viewer
