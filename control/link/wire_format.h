#pragma once
// Byte values and sizes of the line protocol shared by packets, answers and the video stream.
#include <cstddef>
#include <cstdint>

namespace quorvex::link {

// Request and answer packet framing.
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kPacketLetter = 0x4B;  // 'K'
constexpr uint8_t kEtb = 0x17;
constexpr uint8_t kEtx = 0x03;
constexpr size_t kRequestOverhead = 8;   // STX K len(2) ETB ... ETX sum(2)
constexpr size_t kAnswerOverhead = 9;    // the same plus the echoed command code
constexpr size_t kAnswerDataOffset = 6;
constexpr size_t kShortestAnswer = 10;   // an answer with at least one data byte

// Status byte of most answers: the digit 0 means done.
constexpr uint8_t kStatusDone = 0x30;

// Raw version probe: the letter V, answered by "mc"/"MC", four digits and a line end.
constexpr uint8_t kVersionProbe = 0x56;
constexpr int32_t kVersionAnswerLength = 8;

// Video-mode stream delimiter: FF FF FF FF <marker> 00 00 00.
constexpr uint8_t kMarkerFrameStart = 0x40;
constexpr uint8_t kMarkerFrameStartAlt = 0x41;
constexpr uint8_t kMarkerUnitCommand = 0x42;
constexpr uint8_t kMarkerAnswer = 0x43;
constexpr uint8_t kMarkerFrameEnd = 0x44;
constexpr uint8_t kMarkerAudio = 0x45;

// In-stream unit command payload: AA <code> <0..4 data bytes, little-endian>.
constexpr uint8_t kUnitCommandTag = 0xAA;
constexpr uint8_t kUnitCommandDropFrame = 2;
constexpr uint8_t kUnitCommandMotion = 4;

// Frame header positions, counted from the first FF of the start-of-frame delimiter.
constexpr int kHeaderCamera = 13;
constexpr int kHeaderLengthHigh = 14;
constexpr int kHeaderLengthLow = 15;
constexpr int kHeaderType = 16;
constexpr int kHeaderTwoPart = 17;
constexpr int kHeaderEnd = 18;

// Buffers of the port object.
constexpr size_t kFrameBufferBytes = 150000;
constexpr size_t kAnswerBufferBytes = 150001;
constexpr size_t kCommandModeAnswerLimit = 149999;  // a chunk that would reach this is dropped
constexpr size_t kWriteBufferBytes = 1000;
constexpr size_t kReadChunkBytes = 1024;
constexpr int kMotionCells = 6;

// Time-outs of the exchanges, in ms.
constexpr int32_t kTransferTimeoutMs = 5000;
constexpr int32_t kProbeTimeoutMs = 3000;
constexpr int32_t kProbePauseMs = 500;

// Diagnostics tap categories.
enum TapCategory : int {
    kTapIncoming = 0,     // every incoming chunk
    kTapVideoByte = 1,    // video bytes, one at a time as stored
    kTapUnitCommand = 2,  // unit command payloads
    kTapAnswer = 3,       // answers and command-mode input
    kTapAudio = 4,        // audio payloads
    kTapRequest = 5,      // a request being sent
    kTapExchangeEnd = 6,  // end of an exchange (no bytes)
};
constexpr uint32_t kTapAll = 0x7F;

}  // namespace quorvex::link
