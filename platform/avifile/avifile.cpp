/*
 * Implements the AVIFile calls as thin handles over the on-disk helpers in avi_detail. An AviFile
 * owns the descriptor and the AviLayout that describes the file, and its single AviStream shares
 * that layout through a back pointer. A new file goes through AVIFileOpenA with OF_CREATE, then
 * AVIFileCreateStreamA, then AVIStreamSetFormat (the headers are written here), then
 * AVIStreamWrite. An opened existing file is read, and prepared for appending when writable, so
 * its stream and format are ready at once. The stream holds one file reference while attached, so
 * the file and its layout outlive the caller's own file handle.
 */
#include "platform/avifile/avifile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/avifile/avi_container.h"
#include "platform/posix/unique_fd.h"

namespace quorvex::win {

using avi_detail::AviLayout;

// A file holds its descriptor and its one stream; the stream keeps a reference on the file, so
// either may be released first.
class AviFile {
public:
    posix::UniqueFd fd;
    bool writable = false;
    bool has_stream = false;  // created or read from disk
    bool format_set = false;  // headers on disk
    AviLayout layout;
    AviStream* stream = nullptr;
    // The caller's handle counts as one; each successful AttachStream adds another.
    ULONG refs = 1;
};

class AviStream {
public:
    explicit AviStream(AviFile* f) : file(f) {}
    AviFile* file;
    // Counts the stream handles given out by AttachStream.
    ULONG refs = 1;
};

namespace {

// Creates the stream on the first request and otherwise adds a stream reference. On success the
// file gains a reference, and if allocation fails it returns null and leaves the file's count
// unchanged.
AviStream* AttachStream(AviFile* f) {
    if (!f->stream) f->stream = new (std::nothrow) AviStream(f);
    else ++f->stream->refs;
    if (f->stream) ++f->refs;
    return f->stream;
}

}  // namespace

// There is no global state: every file carries its own.
void AVIFileInit() {}
void AVIFileExit() {}

HRESULT AVIFileOpenA(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void* lpHandler) {
    if (!ppfile) return AVIERR_BADPARAM;
    *ppfile = nullptr;
    if (!szFile || lpHandler) return AVIERR_BADPARAM;
    // OF_CREATE implies write access, and OF_READ is 0. For example, OF_CREATE|OF_WRITE (0x1001)
    // gives O_RDWR|O_CREAT, while 0 gives O_RDONLY.
    const bool create = uMode & OF_CREATE;
    const bool writable = create || (uMode & (OF_WRITE | OF_READWRITE));
    int flags = O_CLOEXEC | (writable ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0);
    posix::UniqueFd fd(::open(szFile, flags, 0666));
    if (!fd) return AVIERR_FILEOPEN;
    // One writer per file: a second one would interleave its frames with ours.
    if (writable && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return AVIERR_FILEOPEN;
    auto* f = new (std::nothrow) AviFile;
    if (!f) return AVIERR_MEMORY;
    f->writable = writable;
    // The created file stays empty until AVIStreamSetFormat writes the headers.
    if (create) {
        if (::ftruncate(fd.get(), 0) != 0) {
            delete f;
            return AVIERR_FILEWRITE;
        }
    } else {
        // A read-only open only reads the layout. A writable one also trims and updates the file
        // through PrepareAppend, after ReadExistingFile has accepted it.
        HRESULT hr = avi_detail::ReadExistingFile(fd.get(), &f->layout);
        if (hr == AVIERR_OK && writable) hr = avi_detail::PrepareAppend(fd.get(), &f->layout);
        if (hr != AVIERR_OK) {
            delete f;
            return hr;
        }
        // With both flags set, AVIFileCreateStreamA is refused and AVIStreamSetFormat accepts only
        // the format already on disk.
        f->has_stream = f->format_set = true;
    }
    f->fd = std::move(fd);
    *ppfile = f;
    return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE pfile, PAVISTREAM* ppavi, const AVISTREAMINFOA* psi) {
    if (!ppavi) return AVIERR_BADPARAM;
    *ppavi = nullptr;
    if (!pfile) return AVIERR_BADHANDLE;
    // The frame rate is dwRate/dwScale, so neither may be zero.
    if (!psi || psi->fccType != streamtypeVIDEO || psi->dwScale == 0 || psi->dwRate == 0) return AVIERR_BADPARAM;
    if (!pfile->writable) return AVIERR_READONLY;
    if (pfile->has_stream) return AVIERR_UNSUPPORTED;
    // Kept in memory only; WriteNewFile puts it on disk when the format is set.
    pfile->layout.info = *psi;
    pfile->has_stream = true;
    *ppavi = AttachStream(pfile);
    return *ppavi ? AVIERR_OK : AVIERR_MEMORY;
}

HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam) {
    if (!ppavi) return AVIERR_BADPARAM;
    *ppavi = nullptr;
    if (!pfile) return AVIERR_BADHANDLE;
    // The one stream is number 0, asked for by video type or by type 0.
    if ((fccType != 0 && fccType != streamtypeVIDEO) || lParam != 0 || !pfile->has_stream) return AVIERR_NODATA;
    *ppavi = AttachStream(pfile);
    return *ppavi ? AVIERR_OK : AVIERR_MEMORY;
}

ULONG AVIFileRelease(PAVIFILE pfile) {
    if (!pfile) return 0;
    ULONG left = --pfile->refs;
    if (left == 0) {
        // Everything is on disk already; this only asks the disk to keep it.
        if (pfile->writable) ::fdatasync(pfile->fd.get());
        // The stream object lives exactly as long as its file.
        delete pfile->stream;
        delete pfile;
    }
    return left;
}

HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, const void* lpFormat, LONG cbFormat) {
    if (!pavi) return AVIERR_BADHANDLE;
    AviFile* f = pavi->file;
    if (!f->writable) return AVIERR_READONLY;
    if (!lpFormat || cbFormat <= 0 || cbFormat > 4096 || lPos != 0) return AVIERR_BADPARAM;
    auto* bytes = static_cast<const uint8_t*>(lpFormat);
    auto size = static_cast<uint32_t>(cbFormat);
    if (f->format_set) {
        // The same format again is harmless; a different one would misdescribe the frames on disk.
        const auto& have = f->layout.format;
        return have.size() == size && std::memcmp(have.data(), bytes, size) == 0 ? AVIERR_OK : AVIERR_UNSUPPORTED;
    }
    // A result of 0 means a format this code does not write, so it is refused before any byte
    // reaches the disk.
    if (avi_detail::UncompressedFrameBytes(bytes, size) == 0) return AVIERR_BADFORMAT;
    HRESULT hr = avi_detail::WriteNewFile(f->fd.get(), f->layout.info, bytes, size, &f->layout);
    if (hr == AVIERR_OK) f->format_set = true;
    return hr;
}

HRESULT AVIStreamReadFormat(PAVISTREAM pavi, LONG lPos, void* lpFormat, LONG* lpcbFormat) {
    if (!pavi) return AVIERR_BADHANDLE;
    if (!lpcbFormat || lPos < 0) return AVIERR_BADPARAM;
    const auto& format = pavi->file->layout.format;
    // Before a format is set, the stored vector is empty and there is nothing to copy.
    if (!pavi->file->format_set) return AVIERR_NODATA;
    // A null buffer asks only for the size.
    if (lpFormat) {
        if (*lpcbFormat < static_cast<LONG>(format.size())) return AVIERR_BADSIZE;
        std::memcpy(lpFormat, format.data(), format.size());
    }
    *lpcbFormat = static_cast<LONG>(format.size());
    return AVIERR_OK;
}

HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize) {
    if (!pavi) return AVIERR_BADHANDLE;
    if (!psi || lSize < static_cast<LONG>(sizeof *psi)) return AVIERR_BADSIZE;
    const AviLayout& l = pavi->file->layout;
    *psi = l.info;
    // The length comes from the frames counted on disk, cut to 32 bits. A zero suggested buffer
    // size falls back to one frame's size.
    psi->dwLength = static_cast<DWORD>(l.total_frames);
    if (psi->dwSuggestedBufferSize == 0) psi->dwSuggestedBufferSize = l.frame_bytes;
    return AVIERR_OK;
}

HRESULT AVIStreamOpenFromFileA(PAVISTREAM* ppavi, const char* szFile, DWORD fccType, LONG lParam, UINT mode,
                               const void* pclsidHandler) {
    if (!ppavi) return AVIERR_BADPARAM;
    *ppavi = nullptr;
    PAVIFILE file = nullptr;
    // OF_CREATE is stripped so opening a stream never empties the file.
    HRESULT hr = AVIFileOpenA(&file, szFile, mode & ~OF_CREATE, pclsidHandler);
    if (hr != AVIERR_OK) return hr;
    hr = AVIFileGetStream(file, ppavi, fccType, lParam);
    // The file survives through the reference the stream now holds, and it is freed when that
    // stream is released.
    AVIFileRelease(file);
    return hr;
}

LONG AVIStreamLength(PAVISTREAM pavi) {
    if (!pavi) return -1;
    return static_cast<LONG>(pavi->file->layout.total_frames);
}

HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, const void* lpBuffer, LONG cbBuffer, DWORD dwFlags,
                       LONG* plSampWritten, LONG* plBytesWritten) {
    if (plSampWritten) *plSampWritten = 0;
    if (plBytesWritten) *plBytesWritten = 0;
    if (!pavi) return AVIERR_BADHANDLE;
    AviFile* f = pavi->file;
    if (!f->writable) return AVIERR_READONLY;
    if (!f->format_set) return AVIERR_BADFORMAT;
    if (!lpBuffer || lSamples != 1 || cbBuffer <= 0) return AVIERR_BADPARAM;
    // Only appending is allowed: after 10 frames, only lStart 10 is accepted.
    if (lStart != AVIStreamLength(pavi)) return AVIERR_UNSUPPORTED;  // frames on disk stay as they are
    HRESULT hr = avi_detail::AppendFrame(f->fd.get(), &f->layout, lpBuffer, static_cast<uint32_t>(cbBuffer),
                                         dwFlags & AVIIF_KEYFRAME);
    if (hr != AVIERR_OK) return hr;
    if (plSampWritten) *plSampWritten = 1;
    if (plBytesWritten) *plBytesWritten = cbBuffer;
    return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM pavi) {
    if (!pavi) return 0;
    ULONG left = --pavi->refs;
    if (left == 0) {
        // The stream object lives as long as its file; the file loses this stream's reference.
        AviFile* f = pavi->file;
        // This drops the file reference AttachStream took, which frees the file and this stream if
        // no other file handle remains.
        AVIFileRelease(f);
    }
    return left;
}

}  // namespace quorvex::win
