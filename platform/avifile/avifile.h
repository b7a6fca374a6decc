#pragma once
// The AVIFile calls the viewer makes, written for RIFF/AVI files with one uncompressed video
// stream: create a file, or open an existing one and append at its end; stream length; write
// at the end; release. Results are AVIERR_* codes (0 = AVIERR_OK).
//
// Files are OpenDML AVI from the first byte: a super index ('indx') in the stream header and
// standard indexes ('ix00') reserved ahead inside 'movi', filled in place frame by frame. Every
// write brings the RIFF and 'movi' sizes, the index and the frame counts up to date, so a
// process killed at any moment leaves a file that players read up to the last complete frame.
// Past 1 GiB the file goes on in 'AVIX' RIFF chunks.
//
// Opening an existing file for writing reads its RIFF tree and accepts only what it can
// continue (one uncompressed video stream with a super index); anything else is refused with an
// error and left untouched. Writes only ever go past the last indexed frame.
//
// A file and its stream are used by one thread at a time; different files are independent.
// Frames are written straight from the caller's buffer (no copy, no allocation per frame).
#include <cstdint>

#include "platform/com/com_types.h"

namespace quorvex::win {

class AviFile;
class AviStream;
using PAVIFILE = AviFile*;
using PAVISTREAM = AviStream*;

constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<uint8_t>(a)) | (static_cast<DWORD>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<DWORD>(static_cast<uint8_t>(c)) << 16) | (static_cast<DWORD>(static_cast<uint8_t>(d)) << 24);
}
constexpr DWORD streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');

// File open modes (OpenFile flags).
constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_READWRITE = 0x0002;
constexpr UINT OF_SHARE_EXCLUSIVE = 0x0010;
constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;
constexpr UINT OF_CREATE = 0x1000;

// AVIStreamWrite flags.
constexpr DWORD AVIIF_KEYFRAME = 0x00000010;

constexpr DWORD BI_RGB = 0;

constexpr HRESULT MakeAviError(int code) { return MakeHresult(0x80044000u + static_cast<uint32_t>(code)); }
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_UNSUPPORTED = MakeAviError(101);
constexpr HRESULT AVIERR_BADFORMAT = MakeAviError(102);
constexpr HRESULT AVIERR_MEMORY = MakeAviError(103);
constexpr HRESULT AVIERR_INTERNAL = MakeAviError(104);
constexpr HRESULT AVIERR_BADFLAGS = MakeAviError(105);
constexpr HRESULT AVIERR_BADPARAM = MakeAviError(106);
constexpr HRESULT AVIERR_BADSIZE = MakeAviError(107);
constexpr HRESULT AVIERR_BADHANDLE = MakeAviError(108);
constexpr HRESULT AVIERR_FILEREAD = MakeAviError(109);
constexpr HRESULT AVIERR_FILEWRITE = MakeAviError(110);
constexpr HRESULT AVIERR_FILEOPEN = MakeAviError(111);
constexpr HRESULT AVIERR_READONLY = MakeAviError(114);
constexpr HRESULT AVIERR_NODATA = MakeAviError(115);

struct AVISTREAMINFOA {
    DWORD fccType = 0;
    DWORD fccHandler = 0;
    DWORD dwFlags = 0;
    DWORD dwCaps = 0;
    WORD wPriority = 0;
    WORD wLanguage = 0;
    DWORD dwScale = 0;
    DWORD dwRate = 0;
    DWORD dwStart = 0;
    DWORD dwLength = 0;
    DWORD dwInitialFrames = 0;
    DWORD dwSuggestedBufferSize = 0;
    DWORD dwQuality = 0;
    DWORD dwSampleSize = 0;
    RECT rcFrame;
    DWORD dwEditCount = 0;
    DWORD dwFormatChangeCount = 0;
    char szName[64] = {};
};

void AVIFileInit();
void AVIFileExit();

// mode: OF_CREATE|OF_WRITE creates (or empties) the file; OF_WRITE or OF_READWRITE alone opens
// an existing file to append; OF_READ opens it to read its stream information only.
// handler must be null (the only handler is ours).
HRESULT AVIFileOpenA(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void* lpHandler);
// One video stream per file; a second one is AVIERR_UNSUPPORTED.
HRESULT AVIFileCreateStreamA(PAVIFILE pfile, PAVISTREAM* ppavi, const AVISTREAMINFOA* psi);
// The stream of an opened existing file (fccType streamtypeVIDEO or 0, lParam 0).
HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam);
ULONG AVIFileRelease(PAVIFILE pfile);

// Sets the format once, at position 0, before the first frame: a bitmap information header
// (40 bytes, as the decoder's picture header lays it out) of an uncompressed (BI_RGB) 24- or
// 32-bit picture, optionally followed by a colour table.
HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, const void* lpFormat, LONG cbFormat);
// Copies the stored format; *lpcbFormat is the buffer size in, the format size out.
HRESULT AVIStreamReadFormat(PAVISTREAM pavi, LONG lPos, void* lpFormat, LONG* lpcbFormat);
HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize);
HRESULT AVIStreamOpenFromFileA(PAVISTREAM* ppavi, const char* szFile, DWORD fccType, LONG lParam, UINT mode,
                               const void* pclsidHandler);
// Frames in the stream; -1 for a bad handle.
LONG AVIStreamLength(PAVISTREAM pavi);
// Appends one frame at lStart, which must be the stream length (frames already there are never
// overwritten); cbBuffer must be the format's picture size.
HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, const void* lpBuffer, LONG cbBuffer, DWORD dwFlags,
                       LONG* plSampWritten, LONG* plBytesWritten);
ULONG AVIStreamRelease(PAVISTREAM pavi);

}  // namespace quorvex::win
