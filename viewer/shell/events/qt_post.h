#pragma once
// PostToGui for a Qt program: a job posted from any thread runs on the thread of `context`
// (the GUI thread, for a window) from its event loop, in the order posted. Jobs still queued
// when `context` is destroyed are dropped with it, never run.
#include "viewer/shell/events/viewer_windows.h"

class QObject;

namespace quorvex::viewer {

PostToGui QtPostToGui(QObject* context);

}  // namespace quorvex::viewer
