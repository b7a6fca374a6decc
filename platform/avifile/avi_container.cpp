#include "platform/avifile/avi_container.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace quorvex::win::avi_detail {
namespace {

constexpr DWORD kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr DWORD kList = MakeFourCC('L', 'I', 'S', 'T');
constexpr DWORD kAvi = MakeFourCC('A', 'V', 'I', ' ');
constexpr DWORD kAvix = MakeFourCC('A', 'V', 'I', 'X');
constexpr DWORD kHdrl = MakeFourCC('h', 'd', 'r', 'l');
constexpr DWORD kStrl = MakeFourCC('s', 't', 'r', 'l');
constexpr DWORD kOdml = MakeFourCC('o', 'd', 'm', 'l');
constexpr DWORD kMovi = MakeFourCC('m', 'o', 'v', 'i');
constexpr DWORD kAvih = MakeFourCC('a', 'v', 'i', 'h');
constexpr DWORD kStrh = MakeFourCC('s', 't', 'r', 'h');
constexpr DWORD kStrf = MakeFourCC('s', 't', 'r', 'f');
constexpr DWORD kIndx = MakeFourCC('i', 'n', 'd', 'x');
constexpr DWORD kDmlh = MakeFourCC('d', 'm', 'l', 'h');
constexpr DWORD kIx00 = MakeFourCC('i', 'x', '0', '0');
constexpr DWORD kJunk = MakeFourCC('J', 'U', 'N', 'K');
constexpr DWORD kFrameDib = MakeFourCC('0', '0', 'd', 'b');
constexpr DWORD kFrameCompressed = MakeFourCC('0', '0', 'd', 'c');

constexpr uint32_t kAvihSize = 56;
constexpr uint32_t kStrhSize = 56;
constexpr uint32_t kDmlhSize = 248;
constexpr uint32_t kIndexHeaderSize = 24;  // both index kinds, after the chunk header
constexpr uint32_t kSuperEntrySize = 16;
constexpr uint32_t kStandardEntrySize = 8;
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
constexpr DWORD kAvifHasIndex = 0x10;
constexpr DWORD kNotKeyFrame = 0x80000000u;

// Field offsets inside chunk data.
constexpr uint32_t kAvihFlags = 12;
constexpr uint32_t kAvihTotalFrames = 16;
constexpr uint32_t kStrhLength = 32;
constexpr uint32_t kIndexEntriesInUse = 4;

// Room a legacy file must leave for a super index before we adopt it.
constexpr uint32_t kMinAdoptedEntries = 16;

// Loop guard for hostile files: a real file has far fewer chunks per list.
constexpr uint64_t kMaxChunksPerList = uint64_t{1} << 24;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t Get32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | (uint64_t{Get32(p + 4)} << 32); }

// pread/pwrite until every byte is through; false on an error or an early end of file.
template <typename Byte, typename Io>
bool Transfer(Io io, int fd, Byte* p, size_t size, uint64_t pos) {
    while (size > 0) {
        ssize_t n = io(fd, p, size, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
        pos += static_cast<uint64_t>(n);
    }
    return true;
}
bool WriteAll(int fd, const void* data, size_t size, uint64_t pos) {
    return Transfer(::pwrite, fd, static_cast<const uint8_t*>(data), size, pos);
}
bool ReadAll(int fd, void* data, size_t size, uint64_t pos) {
    return Transfer(::pread, fd, static_cast<uint8_t*>(data), size, pos);
}

bool Write32(int fd, uint64_t pos, uint32_t value) {
    uint8_t b[4];
    Put32(b, value);
    return WriteAll(fd, b, 4, pos);
}

uint64_t Padded(uint64_t size) { return size + (size & 1); }

// A chunk header is 8 bytes; a list adds its 4-byte type.
void PutChunk(uint8_t* p, DWORD id, uint32_t size) {
    Put32(p, id);
    Put32(p + 4, size);
}

// The stream header's fields in file order: offset and member, one table for both directions.
struct StreamHeaderField {
    uint32_t offset;
    DWORD AVISTREAMINFOA::*dword;
    WORD AVISTREAMINFOA::*word;
    LONG RECT::*edge;
};
constexpr StreamHeaderField kStreamHeaderFields[] = {
    {0, &AVISTREAMINFOA::fccType, nullptr, nullptr},
    {4, &AVISTREAMINFOA::fccHandler, nullptr, nullptr},
    {8, &AVISTREAMINFOA::dwFlags, nullptr, nullptr},
    {12, nullptr, &AVISTREAMINFOA::wPriority, nullptr},
    {14, nullptr, &AVISTREAMINFOA::wLanguage, nullptr},
    {16, &AVISTREAMINFOA::dwInitialFrames, nullptr, nullptr},
    {20, &AVISTREAMINFOA::dwScale, nullptr, nullptr},
    {24, &AVISTREAMINFOA::dwRate, nullptr, nullptr},
    {28, &AVISTREAMINFOA::dwStart, nullptr, nullptr},
    {kStrhLength, &AVISTREAMINFOA::dwLength, nullptr, nullptr},
    {36, &AVISTREAMINFOA::dwSuggestedBufferSize, nullptr, nullptr},
    {40, &AVISTREAMINFOA::dwQuality, nullptr, nullptr},
    {44, &AVISTREAMINFOA::dwSampleSize, nullptr, nullptr},
    {48, nullptr, nullptr, &RECT::left},  // the frame rectangle is 16-bit on disk
    {50, nullptr, nullptr, &RECT::top},
    {52, nullptr, nullptr, &RECT::right},
    {54, nullptr, nullptr, &RECT::bottom},
};

void PutStreamHeader(const AVISTREAMINFOA& info, uint8_t* p) {
    for (const StreamHeaderField& f : kStreamHeaderFields) {
        if (f.dword) Put32(p + f.offset, info.*f.dword);
        else if (f.word) Put16(p + f.offset, info.*f.word);
        else Put16(p + f.offset, static_cast<uint16_t>(info.rcFrame.*f.edge));
    }
}

void GetStreamHeader(const uint8_t* p, AVISTREAMINFOA* info) {
    for (const StreamHeaderField& f : kStreamHeaderFields) {
        if (f.dword) info->*f.dword = Get32(p + f.offset);
        else if (f.word) info->*f.word = static_cast<WORD>(Get16(p + f.offset));
        else info->rcFrame.*f.edge = static_cast<int16_t>(Get16(p + f.offset));
    }
}

uint32_t StandardIndexBytes(uint32_t capacity) { return 8 + kIndexHeaderSize + capacity * kStandardEntrySize; }

// Enough entries for every frame of a full segment, so that one index usually covers it.
uint32_t StandardIndexCapacity(uint32_t frame_bytes) {
    uint64_t per_segment = kMaxSegmentBytes / (8 + Padded(frame_bytes)) + 1;
    return static_cast<uint32_t>(std::min<uint64_t>(per_segment, kMaxStandardIndexEntries));
}

HRESULT UpdateTotals(int fd, const AviLayout& l) {
    auto total = static_cast<uint32_t>(std::min<uint64_t>(l.total_frames, UINT32_MAX));
    bool ok = Write32(fd, l.strh_pos + 8 + kStrhLength, total);
    if (ok && l.dmlh_pos) ok = Write32(fd, l.dmlh_pos + 8, total);
    if (ok && l.segment_index == 0) ok = Write32(fd, l.avih_pos + 8 + kAvihTotalFrames, l.first_segment_frames);
    return ok ? AVIERR_OK : AVIERR_FILEWRITE;
}

HRESULT UpdateSegmentSizes(int fd, const AviLayout& l) {
    // The RIFF first: a 'movi' larger than its RIFF would make the whole segment unreadable.
    bool ok = Write32(fd, l.riff_pos + 4, static_cast<uint32_t>(l.end - l.riff_pos - 8)) &&
              Write32(fd, l.movi_pos + 4, static_cast<uint32_t>(l.end - l.movi_pos - 8));
    return ok ? AVIERR_OK : AVIERR_FILEWRITE;
}

// Reserves a standard index at the end of the current 'movi' and names it in the super index.
HRESULT ReserveStandardIndex(int fd, AviLayout* l) {
    if (l->indx_used >= l->indx_capacity) return AVIERR_FILEWRITE;  // the header holds no more
    uint32_t capacity = StandardIndexCapacity(l->frame_bytes);
    uint32_t bytes = StandardIndexBytes(capacity);
    std::vector<uint8_t> chunk(bytes, 0);
    PutChunk(chunk.data(), kIx00, bytes - 8);
    Put16(&chunk[8], 2);
    chunk[10] = 0;
    chunk[11] = kIndexOfChunks;
    Put32(&chunk[16], l->chunk_id);
    Put64(&chunk[20], l->riff_pos);
    uint64_t pos = l->end;
    if (!WriteAll(fd, chunk.data(), chunk.size(), pos)) return AVIERR_FILEWRITE;
    l->end = pos + bytes;
    if (HRESULT hr = UpdateSegmentSizes(fd, *l); hr != AVIERR_OK) return hr;
    // The entry first, then the count that makes it visible.
    uint8_t entry[kSuperEntrySize] = {};
    Put64(entry, pos);
    Put32(entry + 8, bytes);
    uint64_t entry_pos = l->indx_pos + 8 + kIndexHeaderSize + uint64_t{l->indx_used} * kSuperEntrySize;
    if (!WriteAll(fd, entry, sizeof entry, entry_pos)) return AVIERR_FILEWRITE;
    if (!Write32(fd, l->indx_pos + 8 + kIndexEntriesInUse, l->indx_used + 1)) return AVIERR_FILEWRITE;
    ++l->indx_used;
    l->ix_pos = pos;
    l->ix_base = l->riff_pos;
    l->ix_capacity = capacity;
    l->ix_used = 0;
    return AVIERR_OK;
}

// Starts an 'AVIX' segment at the end of the file.
HRESULT StartSegment(int fd, AviLayout* l) {
    uint8_t head[24];
    PutChunk(head, kRiff, 16);
    Put32(head + 8, kAvix);
    PutChunk(head + 12, kList, 4);
    Put32(head + 20, kMovi);
    uint64_t pos = l->end;
    if (!WriteAll(fd, head, sizeof head, pos)) return AVIERR_FILEWRITE;
    ++l->segment_index;
    l->riff_pos = pos;
    l->movi_pos = pos + 12;
    l->end = pos + sizeof head;
    l->ix_pos = 0;
    l->segment_frames = 0;
    return AVIERR_OK;
}

}  // namespace

uint32_t UncompressedFrameBytes(const uint8_t* f, uint32_t size) {
    if (size < 40) return 0;
    uint32_t bi_size = Get32(f);
    auto width = static_cast<int32_t>(Get32(f + 4));
    auto height = static_cast<int32_t>(Get32(f + 8));
    uint32_t planes = Get16(f + 12);
    uint32_t bits = Get16(f + 14);
    uint32_t compression = Get32(f + 16);
    uint32_t size_image = Get32(f + 20);
    if (bi_size < 40 || bi_size > size || planes != 1 || compression != BI_RGB || (bits != 24 && bits != 32)) return 0;
    if (width <= 0 || width > 32768 || height == 0 || height < -32768 || height > 32768) return 0;
    uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
    uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
    uint64_t computed = stride * rows;
    // The header's own size rules when it gives one (callers pass buffers of exactly that).
    uint64_t bytes = size_image != 0 ? size_image : computed;
    if (bytes == 0 || bytes > computed || 8 + Padded(bytes) + StandardIndexBytes(1) + 24 > kMaxSegmentBytes) return 0;
    return static_cast<uint32_t>(bytes);
}

HRESULT WriteNewFile(int fd, const AVISTREAMINFOA& stream_info, const uint8_t* format, uint32_t format_size,
                     AviLayout* l) {
    AVISTREAMINFOA info = stream_info;  // may live in *l
    info.dwLength = 0;                  // a new file holds no frames yet
    *l = AviLayout{};
    l->info = info;
    l->format.assign(format, format + format_size);
    l->frame_bytes = UncompressedFrameBytes(format, format_size);
    l->chunk_id = kFrameDib;
    auto width = static_cast<uint32_t>(Get32(format + 4));
    auto height = static_cast<int32_t>(Get32(format + 8));
    uint32_t abs_height = static_cast<uint32_t>(height < 0 ? -height : height);

    const uint32_t strf_bytes = 8 + static_cast<uint32_t>(Padded(format_size));
    const uint32_t indx_bytes = 8 + kIndexHeaderSize + kSuperIndexEntries * kSuperEntrySize;
    const uint32_t strl_bytes = 12 + 8 + kStrhSize + strf_bytes + indx_bytes;
    const uint32_t odml_bytes = 12 + 8 + kDmlhSize;
    const uint32_t hdrl_bytes = 12 + 8 + kAvihSize + strl_bytes + odml_bytes;
    const uint32_t movi_start = 12 + hdrl_bytes;
    std::vector<uint8_t> h(movi_start + 12, 0);

    PutChunk(&h[0], kRiff, 0);
    Put32(&h[8], kAvi);
    PutChunk(&h[12], kList, hdrl_bytes - 8);
    Put32(&h[20], kHdrl);

    size_t p = 24;
    l->avih_pos = p;
    PutChunk(&h[p], kAvih, kAvihSize);
    uint8_t* a = &h[p + 8];
    uint64_t scale = info.dwScale, rate = info.dwRate;
    Put32(a + 0, static_cast<uint32_t>(std::min<uint64_t>(1000000 * scale / rate, UINT32_MAX)));
    Put32(a + 4, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{l->frame_bytes} * rate / scale, UINT32_MAX)));
    Put32(a + kAvihFlags, 0);
    Put32(a + 24, 1);  // streams
    Put32(a + 28, info.dwSuggestedBufferSize);
    Put32(a + 32, width);
    Put32(a + 36, abs_height);
    p += 8 + kAvihSize;

    PutChunk(&h[p], kList, strl_bytes - 8);
    Put32(&h[p + 8], kStrl);
    p += 12;
    l->strh_pos = p;
    PutChunk(&h[p], kStrh, kStrhSize);
    uint8_t* s = &h[p + 8];
    PutStreamHeader(info, s);
    p += 8 + kStrhSize;
    PutChunk(&h[p], kStrf, format_size);
    std::memcpy(&h[p + 8], format, format_size);
    p += strf_bytes;
    l->indx_pos = p;
    l->indx_capacity = kSuperIndexEntries;
    PutChunk(&h[p], kIndx, indx_bytes - 8);
    Put16(&h[p + 8], 4);
    h[p + 10] = 0;
    h[p + 11] = kIndexOfIndexes;
    Put32(&h[p + 16], l->chunk_id);
    p += indx_bytes;

    PutChunk(&h[p], kList, odml_bytes - 8);
    Put32(&h[p + 8], kOdml);
    p += 12;
    l->dmlh_pos = p;
    PutChunk(&h[p], kDmlh, kDmlhSize);
    p += 8 + kDmlhSize;

    PutChunk(&h[p], kList, 4);
    Put32(&h[p + 8], kMovi);
    l->riff_pos = 0;
    l->movi_pos = p;
    l->end = p + 12;
    Put32(&h[4], static_cast<uint32_t>(l->end - 8));
    if (!WriteAll(fd, h.data(), h.size(), 0)) return AVIERR_FILEWRITE;
    return ReserveStandardIndex(fd, l);
}

HRESULT AppendFrame(int fd, AviLayout* l, const void* data, uint32_t size, bool key_frame) {
    if (size != l->frame_bytes) return AVIERR_BADSIZE;
    const uint64_t chunk_bytes = 8 + Padded(size);
    const uint64_t index_reserve = StandardIndexBytes(StandardIndexCapacity(l->frame_bytes));
    bool needs_index = l->ix_pos == 0 || l->ix_used >= l->ix_capacity;
    if (l->end - l->riff_pos + chunk_bytes + (needs_index ? index_reserve : 0) > kMaxSegmentBytes &&
        l->segment_frames > 0) {
        if (HRESULT hr = StartSegment(fd, l); hr != AVIERR_OK) return hr;
    }
    if (l->ix_pos == 0 || l->ix_used >= l->ix_capacity) {
        if (HRESULT hr = ReserveStandardIndex(fd, l); hr != AVIERR_OK) return hr;
    }
    // Frame bytes first, then the sizes that take them in, then the index entry and the counts:
    // whenever the writer stops, everything the headers point to is complete.
    uint64_t pos = l->end;
    uint8_t head[8];
    PutChunk(head, l->chunk_id, size);
    uint8_t pad = 0;
    iovec parts[3] = {{head, sizeof head}, {const_cast<void*>(data), size}, {&pad, size & 1u}};
    size_t left = chunk_bytes;
    uint64_t at = pos;
    int first = 0;
    while (left > 0) {
        ssize_t n = ::pwritev(fd, parts + first, 3 - first, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVIERR_FILEWRITE;
        left -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
        auto done = static_cast<size_t>(n);
        while (first < 3 && done >= parts[first].iov_len) done -= parts[first++].iov_len;
        if (first < 3) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    l->end = pos + chunk_bytes;
    if (HRESULT hr = UpdateSegmentSizes(fd, *l); hr != AVIERR_OK) return hr;
    return IndexFrame(fd, l, pos, size, key_frame);
}

HRESULT IndexFrame(int fd, AviLayout* l, uint64_t pos, uint32_t size, bool key_frame) {
    if (l->ix_pos == 0 || l->ix_used >= l->ix_capacity) {
        if (HRESULT hr = ReserveStandardIndex(fd, l); hr != AVIERR_OK) return hr;
    }
    uint8_t entry[kStandardEntrySize];
    Put32(entry, static_cast<uint32_t>(pos + 8 - l->ix_base));
    Put32(entry + 4, size | (key_frame ? 0 : kNotKeyFrame));
    uint64_t entry_pos = l->ix_pos + 8 + kIndexHeaderSize + uint64_t{l->ix_used} * kStandardEntrySize;
    if (!WriteAll(fd, entry, sizeof entry, entry_pos)) return AVIERR_FILEWRITE;
    ++l->ix_used;
    if (!Write32(fd, l->ix_pos + 8 + kIndexEntriesInUse, l->ix_used)) return AVIERR_FILEWRITE;
    uint64_t duration_pos = l->indx_pos + 8 + kIndexHeaderSize + uint64_t{l->indx_used - 1} * kSuperEntrySize + 12;
    if (!Write32(fd, duration_pos, l->ix_used)) return AVIERR_FILEWRITE;
    ++l->total_frames;
    ++l->segment_frames;
    if (l->segment_index == 0) ++l->first_segment_frames;
    return UpdateTotals(fd, *l);
}

namespace {

struct Chunk {
    DWORD id = 0;
    uint32_t size = 0;
    DWORD list_type = 0;  // for 'LIST' and 'RIFF'
    uint64_t pos = 0;     // of the header
    uint64_t data() const { return pos + 8; }
    uint64_t end() const { return pos + 8 + size; }
};

// Calls visit(chunk) for each chunk in [begin, end); false when a chunk does not fit its parent
// or visit refuses. A chunk's pad byte may be missing at the very end of the parent.
// With exact, the chunks must fill the list to its last byte (the list we append to: stray bytes
// there would misalign every chunk after them).
template <typename Visit>
bool ForEachChunk(int fd, uint64_t begin, uint64_t end, Visit visit, bool exact = false) {
    uint64_t pos = begin;
    for (uint64_t count = 0; pos + 8 <= end; ++count) {
        if (count >= kMaxChunksPerList) return false;
        uint8_t head[12];
        if (!ReadAll(fd, head, 8, pos)) return false;
        Chunk c{Get32(head), Get32(head + 4), 0, pos};
        if (c.end() > end) return false;
        if (c.id == kList || c.id == kRiff) {
            if (c.size < 4 || !ReadAll(fd, head + 8, 4, pos + 8)) return false;
            c.list_type = Get32(head + 8);
        }
        if (!visit(c)) return false;
        pos = std::min(end, c.pos + 8 + Padded(c.size));
    }
    return pos == end || (!exact && end - pos < 8);  // else a few stray bytes are tolerated
}

struct Segment {
    uint64_t riff_pos = 0;
    uint64_t riff_end = 0;
    uint64_t movi_pos = 0;
    uint64_t movi_end = 0;
};

bool ReadChunkData(int fd, const Chunk& c, uint32_t min_size, uint32_t max_size, std::vector<uint8_t>* out) {
    if (c.size < min_size || c.size > max_size) return false;
    out->resize(c.size);
    return ReadAll(fd, out->data(), c.size, c.data());
}

// Finds the one 'movi' list of a RIFF chunk (and hands the other children to other).
template <typename Other>
bool FindMovi(int fd, const Chunk& riff, Segment* seg, Other other) {
    bool found = false;
    bool ok = ForEachChunk(fd, riff.data() + 4, riff.end(), [&](const Chunk& c) {
        if (c.id == kList && c.list_type == kMovi) {
            if (found) return false;
            found = true;
            *seg = Segment{riff.pos, riff.end(), c.pos, c.end()};
            return true;
        }
        return other(c);
    });
    return ok && found;
}

HRESULT ReadHeaderList(int fd, const Chunk& hdrl, AviLayout* l) {
    int streams = 0;
    bool bad = false;
    std::vector<uint8_t> buf;
    bool ok = ForEachChunk(fd, hdrl.data() + 4, hdrl.end(), [&](const Chunk& c) {
        if (c.id == kAvih) {
            if (!ReadChunkData(fd, c, kAvihSize, 4096, &buf)) return false;
            l->avih_pos = c.pos;
            l->avih_flags = Get32(&buf[kAvihFlags]);
        } else if (c.id == kList && c.list_type == kStrl) {
            if (++streams > 1) return false;
            return ForEachChunk(fd, c.data() + 4, c.end(), [&](const Chunk& s) {
                if (s.id == kStrh) {
                    if (!ReadChunkData(fd, s, kStrhSize, 4096, &buf)) return false;
                    l->strh_pos = s.pos;
                    GetStreamHeader(buf.data(), &l->info);
                } else if (s.id == kStrf) {
                    if (!ReadChunkData(fd, s, 40, 4096, &l->format)) return false;
                } else if (s.id == kIndx) {
                    if (!ReadChunkData(fd, s, kIndexHeaderSize, 1u << 24, &buf)) return false;
                    if (Get16(&buf[0]) != 4 || buf[2] != 0 || buf[3] != kIndexOfIndexes) {
                        bad = true;
                        return false;
                    }
                    l->indx_pos = s.pos;
                    l->indx_capacity = (s.size - kIndexHeaderSize) / kSuperEntrySize;
                    l->indx_used = Get32(&buf[kIndexEntriesInUse]);
                    l->chunk_id = Get32(&buf[8]);
                } else if (s.id == kJunk && s.size >= kIndexHeaderSize + kMinAdoptedEntries * kSuperEntrySize &&
                           !l->indx_junk_pos) {
                    l->indx_junk_pos = s.pos;
                    l->indx_junk_size = s.size;
                }
                return true;
            });
        } else if (c.id == kList && c.list_type == kOdml) {
            return ForEachChunk(fd, c.data() + 4, c.end(), [&](const Chunk& d) {
                if (d.id == kDmlh) {
                    if (d.size < 4) return false;
                    l->dmlh_pos = d.pos;
                }
                return true;
            });
        }
        return true;
    });
    if (!ok || bad || streams != 1 || !l->avih_pos || !l->strh_pos || l->format.empty()) return AVIERR_BADFORMAT;
    if (l->info.fccType != streamtypeVIDEO || l->info.dwScale == 0 || l->info.dwRate == 0) return AVIERR_UNSUPPORTED;
    l->frame_bytes = UncompressedFrameBytes(l->format.data(), static_cast<uint32_t>(l->format.size()));
    if (l->frame_bytes == 0) return AVIERR_UNSUPPORTED;
    if (!l->indx_pos && l->indx_junk_pos) {
        // A file with only a legacy index, whose writer left room for a super index (as
        // OpenDML writers do): the room becomes ours, every frame gets indexed on opening.
        l->indx_capacity = (l->indx_junk_size - kIndexHeaderSize) / kSuperEntrySize;
        return AVIERR_OK;
    }
    // Without a super index there is nowhere to name the indexes of appended frames.
    if (!l->indx_pos || l->indx_used > l->indx_capacity) return AVIERR_UNSUPPORTED;
    if (l->chunk_id != kFrameDib && l->chunk_id != kFrameCompressed) return AVIERR_UNSUPPORTED;
    return AVIERR_OK;
}

const Segment* SegmentHolding(const std::vector<Segment>& segments, uint64_t begin, uint64_t end) {
    for (const Segment& s : segments) {
        if (begin >= s.movi_pos + 12 && end <= s.movi_end && begin <= end) return &s;
    }
    return nullptr;
}

}  // namespace

HRESULT ReadExistingFile(int fd, AviLayout* l) {
    *l = AviLayout{};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return AVIERR_FILEREAD;
    const auto file_size = static_cast<uint64_t>(st.st_size);
    if (file_size < 12) return AVIERR_BADFORMAT;
    uint8_t head[12];
    if (!ReadAll(fd, head, 12, 0)) return AVIERR_FILEREAD;
    Chunk riff{Get32(head), Get32(head + 4), Get32(head + 8), 0};
    // A RIFF larger than the file is a cut copy: its frames are not all there, leave it alone.
    if (riff.id != kRiff || riff.list_type != kAvi || riff.size < 4 || riff.end() > file_size) return AVIERR_BADFORMAT;

    std::vector<Segment> segments(1);
    HRESULT header = AVIERR_BADFORMAT;
    bool ok = FindMovi(fd, riff, &segments[0], [&](const Chunk& c) {
        if (c.id == kList && c.list_type == kHdrl) {
            if (header == AVIERR_OK) return false;
            header = ReadHeaderList(fd, c, l);
            return header == AVIERR_OK;
        }
        return true;
    });
    if (header != AVIERR_OK) return header;
    if (!ok) return AVIERR_BADFORMAT;

    uint64_t pos = Padded(riff.end());
    while (pos + 12 <= file_size) {
        if (!ReadAll(fd, head, 12, pos)) return AVIERR_FILEREAD;
        Chunk next{Get32(head), Get32(head + 4), Get32(head + 8), pos};
        if (next.id != kRiff) break;
        if (next.list_type != kAvix || next.size < 4 || next.end() > file_size) return AVIERR_BADFORMAT;
        Segment seg;
        if (!FindMovi(fd, next, &seg, [](const Chunk&) { return true; })) return AVIERR_BADFORMAT;
        segments.push_back(seg);
        pos = Padded(next.end());
    }
    // A writer killed before it took its last frame into both sizes (the RIFF's is written
    // first): the frame right after 'movi' is whole, keep it.
    Segment& last_segment = segments.back();
    const uint64_t chunk_bytes = 8 + Padded(l->frame_bytes);
    const uint64_t at = last_segment.movi_end;
    if ((at == last_segment.riff_end || at + chunk_bytes == last_segment.riff_end) && at + chunk_bytes <= file_size) {
        if (!ReadAll(fd, head, 8, at)) return AVIERR_FILEREAD;
        if (Get32(head) == l->chunk_id && Get32(head + 4) == l->frame_bytes) {
            last_segment.movi_end = at + chunk_bytes;
            pos = std::max(pos, last_segment.movi_end);
        }
    }
    // Past the last RIFF only what a killed writer was adding may lie (a frame, a new segment's
    // head, an index reserved ahead); more is someone else's data.
    if (file_size > pos) {
        uint64_t largest_addition = 24 + chunk_bytes;
        if (file_size - pos >= 4 && ReadAll(fd, head, 4, pos) && (Get32(head) == kIx00 || Get32(head) == kRiff))
            largest_addition += StandardIndexBytes(StandardIndexCapacity(l->frame_bytes));
        if (file_size - pos > largest_addition) return AVIERR_BADFORMAT;
    }

    // Every indexed frame must lie inside a 'movi'; appending starts after the last one.
    const Segment& last = segments.back();
    uint64_t last_indexed_end = last.movi_pos + 12;
    std::vector<uint8_t> ix;
    for (uint32_t i = 0; i < l->indx_used; ++i) {
        uint8_t entry[kSuperEntrySize];
        if (!ReadAll(fd, entry, sizeof entry, l->indx_pos + 8 + kIndexHeaderSize + uint64_t{i} * kSuperEntrySize))
            return AVIERR_FILEREAD;
        uint64_t ix_pos = Get64(entry);
        uint8_t ih[8 + kIndexHeaderSize];
        if (ix_pos > file_size || file_size - ix_pos < sizeof ih || !ReadAll(fd, ih, sizeof ih, ix_pos))
            return AVIERR_BADFORMAT;
        Chunk c{Get32(ih), Get32(ih + 4), 0, ix_pos};
        const Segment* holder = SegmentHolding(segments, c.pos, c.end());
        if (!holder || c.size < kIndexHeaderSize || Get16(ih + 8) != 2 || ih[11] != kIndexOfChunks ||
            Get32(ih + 16) != l->chunk_id)
            return AVIERR_BADFORMAT;
        uint32_t capacity = (c.size - kIndexHeaderSize) / kStandardEntrySize;
        uint32_t used = Get32(ih + 12);
        uint64_t base = Get64(ih + 20);
        if (used > capacity) return AVIERR_BADFORMAT;
        ix.resize(size_t{used} * kStandardEntrySize);
        if (!ReadAll(fd, ix.data(), ix.size(), c.pos + sizeof ih)) return AVIERR_FILEREAD;
        for (uint32_t e = 0; e < used; ++e) {
            uint64_t data = base + Get32(&ix[e * kStandardEntrySize]);
            uint32_t size = Get32(&ix[e * kStandardEntrySize + 4]) & ~kNotKeyFrame;
            const Segment* s = SegmentHolding(segments, data - 8, data + size);
            // Frames of another size than the format says would be misread once ours follow.
            if (data < 8 || !s || (size != l->frame_bytes && size != 0)) return AVIERR_BADFORMAT;
            if (s == &last) last_indexed_end = std::max(last_indexed_end, data + size);
            if (s == &segments[0]) ++l->first_segment_frames;
            if (s == &last) ++l->segment_frames;
        }
        l->total_frames += used;
        if (holder == &last) {
            l->ix_pos = c.pos;
            l->ix_base = base;
            l->ix_capacity = capacity;
            l->ix_used = used;
            last_indexed_end = std::max(last_indexed_end, c.end());
        } else {
            l->ix_pos = 0;
        }
    }

    // Chunks start on even offsets; an odd end would misalign every appended chunk.
    if (last.movi_end & 1) return AVIERR_UNSUPPORTED;
    // Frames after the last indexed one: a writer killed between writing a frame and indexing it.
    // The index we go on filling must be a chunk of its own in this walk, never bytes inside a
    // frame, or filling it would overwrite that frame.
    bool unsupported = false;
    bool ix_is_chunk = false;
    const bool adopting = !l->indx_pos;
    if (adopting && segments.size() != 1) return AVIERR_UNSUPPORTED;  // earlier frames would stay unindexed
    ok = ForEachChunk(
        fd, last.movi_pos + 12, last.movi_end,
        [&](const Chunk& c) {
            if (c.pos == l->ix_pos && c.id == kIx00) ix_is_chunk = true;
            if (adopting && !l->chunk_id && (c.id == kFrameDib || c.id == kFrameCompressed)) l->chunk_id = c.id;
            if (c.id == kList) {
                unsupported = true;  // 'rec ' groups: not a layout we continue
                return false;
            }
            if (c.id == l->chunk_id && c.data() >= last_indexed_end) {
                if (c.size != l->frame_bytes) return false;
                l->unindexed_frames.push_back(c.pos);
            }
            return true;
        },
        true);
    if (unsupported) return AVIERR_UNSUPPORTED;
    if (!ok) return AVIERR_BADFORMAT;
    if (!ix_is_chunk) l->ix_pos = 0;

    l->segment_index = static_cast<uint32_t>(segments.size() - 1);
    l->riff_pos = last.riff_pos;
    l->movi_pos = last.movi_pos;
    l->end = last.movi_end;
    return AVIERR_OK;
}

HRESULT PrepareAppend(int fd, AviLayout* l) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return AVIERR_FILEREAD;
    // What follows the last 'movi' goes: a legacy index that no longer covers every frame, or
    // the part of a frame a crash cut short. Fit the RIFF to the 'movi' first, then the file.
    if (l->segment_index == 0 && (l->avih_flags & kAvifHasIndex) && static_cast<uint64_t>(st.st_size) > l->end) {
        l->avih_flags &= ~kAvifHasIndex;
        if (!Write32(fd, l->avih_pos + 8 + kAvihFlags, l->avih_flags)) return AVIERR_FILEWRITE;
    }
    if (HRESULT hr = UpdateSegmentSizes(fd, *l); hr != AVIERR_OK) return hr;
    if (static_cast<uint64_t>(st.st_size) != l->end && ::ftruncate(fd, static_cast<off_t>(l->end)) != 0)
        return AVIERR_FILEWRITE;
    if (!l->indx_pos) {
        if (!l->chunk_id) l->chunk_id = kFrameDib;
        uint8_t head[8 + kIndexHeaderSize] = {};
        PutChunk(head, kIndx, l->indx_junk_size);
        Put16(head + 8, 4);
        head[11] = kIndexOfIndexes;
        Put32(head + 16, l->chunk_id);
        if (!WriteAll(fd, head, sizeof head, l->indx_junk_pos)) return AVIERR_FILEWRITE;
        l->indx_pos = l->indx_junk_pos;
    }
    for (uint64_t pos : l->unindexed_frames) {
        if (HRESULT hr = IndexFrame(fd, l, pos, l->frame_bytes, true); hr != AVIERR_OK) return hr;
    }
    l->unindexed_frames.clear();
    return UpdateTotals(fd, *l);
}

}  // namespace quorvex::win::avi_detail
