#pragma once
// The PTZ cameras the panel's tests and pictures use: input 1 a KALATEL with identifier 123,
// input 2 a SONY EVI-D30 at address 1, PTZACTIVECAM on input 1.
#include "viewer/media/curent_set.h"

namespace quorvex::viewer::ptz::testing {

inline void SetKalatelAndD30(CCurentSet& set) {
    PtzCameraRecord r = ReadCamRecord(set, 0);
    r.model = 3;
    r.kalatelHundreds = 1, r.kalatelTens = 2, r.kalatelUnits = 3;
    WriteCamRecord(set, 0, r);
    r = ReadCamRecord(set, 1);
    r.model = 2;
    WriteCamRecord(set, 1, r);
    set.PTZACTIVECAM = 0;
}

}  // namespace quorvex::viewer::ptz::testing
