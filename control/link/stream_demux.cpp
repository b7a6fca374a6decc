#include "control/link/stream_demux.h"

#include <algorithm>

#include "platform/debug/debug_output.h"

namespace quorvex::link {

StreamDemux::StreamDemux(FrameSlots& slots, LinkEvents* events, AnswerSink* answers)
    : slots_(slots), events_(events), answers_(answers) {
    Reset();
}

void StreamDemux::Reset() {
    frame_corrupt_ = drop_next_frame_ = line_error_ = ignore_packet_ = false;
    ff_run_ = saved_ff_count_ = zero_run_ = word_phase_ = 0;
    header_index_ = frame_position_ = 0;
    frame_length_ = camera_ = two_part_count_ = 0;
    frame_type_ = length_high_ = 0;
    delimiter_ = Delimiter::None;
    in_packet_ = length_received_ = false;
    packet_length_ = packet_bytes_ = packet_total_ = stored_count_ = 0;
    motion_cells_.fill(0);
    slots_.SetCurrent(2);
    store_ = slots_.Busy(2) ? nullptr : slots_.WritableBuffer(2);
}

void StreamDemux::BeginChunk(bool line_error) {
    line_error_ = line_error;
    if (line_error) {
        frame_corrupt_ = true;
        ignore_packet_ = true;
    }
}

void StreamDemux::Feed(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        bool frame_ends_here = false;
        if (in_packet_) {
            PacketByte(b);
            continue;
        }
        ++word_phase_;
        ++header_index_;
        ++frame_position_;

        if (b == 0xFF) {
            ++ff_run_;  // leaves the zero run and the pending delimiter alone
        } else {
            if (header_index_ < kHeaderEnd) {
                switch (header_index_) {
                    case kHeaderCamera: camera_ = b >> 4; break;
                    case kHeaderLengthHigh: length_high_ = b; break;
                    case kHeaderLengthLow: frame_length_ = 2 * ((int32_t(length_high_) << 8) | b); break;
                    case kHeaderType: frame_type_ = b; break;
                    case kHeaderTwoPart:
                        if (b == 0 && frame_type_ == 2) ++two_part_count_;
                        else two_part_count_ = 0;
                        break;
                    default: break;
                }
            }
            if (zero_run_ != 0 && b == 0) {
                if (++zero_run_ > 3) {
                    zero_run_ = 0;
                    if (delimiter_ == Delimiter::Packet) {
                        // The delimiter and its packet are not part of the frame.
                        ignore_packet_ = line_error_;
                        word_phase_ = 0;
                        stored_count_ = 0;
                        in_packet_ = true;
                        length_received_ = false;
                        if (header_index_ > 8) {
                            header_index_ -= 8;
                            frame_position_ -= 8;
                        }
                        ff_run_ = saved_ff_count_;
                        continue;
                    }
                    if (delimiter_ == Delimiter::FrameStart) StartFrameDelimiter();
                    else if (delimiter_ == Delimiter::FrameEnd) frame_ends_here = true;
                }
            } else {
                zero_run_ = 0;
            }
            if (ff_run_ > 3) {
                switch (b) {
                    case kMarkerFrameStart:
                    case kMarkerFrameStartAlt:
                        delimiter_ = Delimiter::FrameStart;
                        zero_run_ = 1;
                        break;
                    case kMarkerUnitCommand:
                    case kMarkerAnswer:
                    case kMarkerAudio:
                        delimiter_ = Delimiter::Packet;
                        packet_kind_ = b == kMarkerUnitCommand ? PacketKind::UnitCommand
                                       : b == kMarkerAnswer    ? PacketKind::Answer
                                                               : PacketKind::Audio;
                        saved_ff_count_ = std::max(ff_run_ - 4, 0);
                        zero_run_ = 1;
                        break;
                    case kMarkerFrameEnd:
                        delimiter_ = Delimiter::FrameEnd;
                        zero_run_ = 1;
                        break;
                    case 0x81: case 0x82: case 0x83: case 0x84: case 0x8F:
                        // Block delimiters sit at the first byte of a word; anywhere else bytes
                        // were lost or inserted.
                        if (!frame_corrupt_ && word_phase_ != 1) {
                            debug::Printf("Warning!!!!Some shift of BLOCK delimiter pos %d!!!!!!!!!!!!!!\n",
                                          static_cast<int>(frame_position_));
                            slots_.SOFFound().Reset();
                            frame_corrupt_ = true;
                            ff_run_ = 0;
                            continue;
                        }
                        break;
                    default: break;
                }
            }
            ff_run_ = 0;
        }

        if ((frame_position_ & 511) == 0) RunningProgress();

        // Byte order inside each 32-bit word is reversed: the buffer holds little-endian words.
        const int64_t offset = (frame_position_ & ~int64_t(3)) + 4 - word_phase_;
        Tap(kTapVideoByte, &b, 1);
        if (offset >= static_cast<int64_t>(kFrameBufferBytes)) {
            debug::Output("OVERFLOW OF THE ACTIVE STREAM\n");
        } else if (offset >= 0 && store_ != nullptr) {
            store_[offset] = b;
        }
        if (word_phase_ > 3) word_phase_ = 0;
        // The end delimiter's last byte belongs to the frame: hand over only once it is stored,
        // so the slot is never written after it became busy.
        if (frame_ends_here) EndFrameDelimiter();
    }
}

void StreamDemux::PacketByte(uint8_t b) {
    if (!length_received_) {
        packet_length_ = b;
        packet_bytes_ = 0;
        packet_total_ = 1;
        length_received_ = true;
    } else {
        ++packet_total_;
        if (packet_bytes_ < packet_length_) {
            if (ignore_packet_) {
                debug::Output("Unfortunately we must ignore DATA from QX because of the com error\n");
            } else {
                packet_[static_cast<size_t>(stored_count_++)] = b;
            }
            ++packet_bytes_;
        }
    }
    // Length byte, payload and padding fill whole words.
    if (packet_total_ > packet_length_ && (packet_total_ & 3) == 0) DispatchPacket();
}

void StreamDemux::DispatchPacket() {
    in_packet_ = false;
    const size_t count = static_cast<size_t>(stored_count_);
    switch (packet_kind_) {
        case PacketKind::UnitCommand:
            DispatchUnitCommand();
            break;
        case PacketKind::Audio:
            Tap(kTapAudio, packet_.data(), count);
            break;
        case PacketKind::Answer:
            Tap(kTapAnswer, packet_.data(), count);
            if (ignore_packet_) {
                debug::Output("Unfortunately we must ignore DATA ANSWER from QX because of the com error\n");
            } else if (answers_ != nullptr) {
                answers_->ReplaceAnswer(packet_.data(), count);
            }
            break;
    }
}

void StreamDemux::DispatchUnitCommand() {
    Tap(kTapUnitCommand, packet_.data(), static_cast<size_t>(stored_count_));
    if (ignore_packet_) {
        debug::Output("Unfortunately we must ignore COMMAND from QX because of the com error\n");
        return;
    }
    // A packet too short to carry a code is as bad as a wrong tag.
    if (stored_count_ < 2 || packet_[0] != kUnitCommandTag) {
        debug::Output("BAD COMMAND FROM QUORVEX CODE\n");
        return;
    }
    const uint8_t code = packet_[1];
    const int data_count = stored_count_ - 2;
    if (code == kUnitCommandDropFrame) drop_next_frame_ = true;
    if (code == kUnitCommandMotion) {
        if (data_count != 3) {
            debug::Output("BAD MOTION DATA!!!!!!!!!!!!!!!!!\n");
            return;
        }
        const int cell = packet_[4] & 0x0F;
        if (cell >= kMotionCells) {
            debug::Output("BAD CAMERA SOURCE IN MOTION DATA!!!!!!!!!!!!!!!!!\n");
            return;
        }
        uint8_t* c = &motion_cells_[size_t(cell) * 4];
        c[0] = packet_[3];
        c[1] = packet_[2];
        c[2] = 0;
        c[3] = 0;
        if (events_) events_->MotionEvent(packet_[4], c, 3);
        return;
    }
    if (data_count > 4) {
        debug::Output("BAD COMMAND FROM QUORVEX CODE - too large data\n");
        return;
    }
    uint32_t value = 0;
    for (int i = data_count - 1; i >= 0; --i) value = (value << 8) | packet_[size_t(2 + i)];
    if (events_) events_->CommandFromQX(code, static_cast<int32_t>(value), data_count);
}

void StreamDemux::StartFrameDelimiter() {
    drop_next_frame_ = false;
    // The second part of a two-part image runs on in the same buffer.
    if (two_part_count_ != 1) {
        StartNewFrame();
        word_phase_ = 4;
        frame_position_ = 7;
        frames_started_.fetch_add(1, std::memory_order_relaxed);
        two_part_count_ = 0;
    }
    header_index_ = 7;
    if (events_) events_->ProgressData2(camera_, 0, 0);
}

void StreamDemux::StartNewFrame() {
    int k = slots_.FindFree();
    if (k >= 0) slots_.SetCurrent(k);
    else k = slots_.Current();
    // Never write into a slot the decoder owns: such a frame has nowhere to go.
    if (slots_.Busy(k)) {
        store_ = nullptr;
        return;
    }
    store_ = slots_.WritableBuffer(k);
    slots_.SetWordCount(k, 0);
    store_[0] = store_[1] = store_[2] = store_[3] = 0xFF;
    store_[5] = 0x00;
    store_[6] = 0x00;
    store_[7] = kMarkerFrameStart;
}

void StreamDemux::EndFrameDelimiter() {
    if (frame_position_ != int64_t(frame_length_) - 1) {
        // Stays set until an end of frame passes the length check: that frame is dropped too.
        frame_corrupt_ = true;
        debug::Printf("Incompatible frame length  %d   %d\n", static_cast<int>(frame_position_), frame_length_ - 1);
    } else {
        const int free_slot = slots_.FindFree();
        // A frame longer than its buffer lost bytes on the way in.
        const bool overflowed = (frame_position_ | 3) >= static_cast<int64_t>(kFrameBufferBytes);
        if (drop_next_frame_ || frame_corrupt_ || free_slot < 0 || store_ == nullptr || overflowed) {
            frames_dropped_.fetch_add(1, std::memory_order_relaxed);
            frame_corrupt_ = false;
        } else {
            slots_.HandOver(slots_.Current(), static_cast<uint32_t>(frame_position_ / 4 + 4));
            store_ = nullptr;
        }
    }
    CompletionProgress();
}

void StreamDemux::RunningProgress() {
    if (!events_) return;
    const int32_t p = static_cast<int32_t>(std::min<int64_t>(frame_position_, INT32_MAX));
    const int32_t L = frame_length_;
    if (frame_type_ == 0) {
        events_->ProgressData2(camera_, std::min(p, L), L);
    } else if (frame_type_ == 2) {
        if (two_part_count_ == 1) events_->ProgressData(std::min(p, 2 * L), 2 * L);
        else if (two_part_count_ == 0 || two_part_count_ == 2) events_->ProgressData(std::min(p, L), L);
    }
}

void StreamDemux::CompletionProgress() {
    if (!events_) return;
    const int32_t L = frame_length_;
    if (frame_type_ == 0) {
        events_->ProgressData2(camera_, L, L);
    } else if (frame_type_ == 2 && (two_part_count_ == 0 || two_part_count_ == 2)) {
        events_->ProgressData(L, L);
    }
}

}  // namespace quorvex::link
