#pragma once
// Keeps each registry root in $QUORVEX_HOME/registry/<ROOT>.reg. Reads return the file's
// current content (re-read whenever another process has replaced it); changes run as
// transactions under an advisory lock on <ROOT>.lock: re-read, change, write <ROOT>.reg.tmp,
// fsync, rename over the file, fsync the directory. A file that cannot be read or parsed is
// renamed aside to <ROOT>.reg.corrupt-<time>, reported on the debug channel, and the root
// starts empty; it is never overwritten.
//
// Callers hold RegistryMutex() around every call; the trees returned stay valid until the
// next call for the same root. A batch (BeginBatch .. EndBatch) keeps the root's file lock and
// the mutex from its start to its end: changes in between only change the cached tree, and the
// end saves them in one write.
#include <functional>
#include <mutex>
#include <string>

#include "platform/registry/registry_tree.h"
#include "platform/win_types.h"

namespace quorvex::win::registry_detail {

enum class Root { kClassesRoot = 0, kCurrentUser = 1, kLocalMachine = 2 };
constexpr int kRootCount = 3;

const char* RootName(Root root);
std::string RootFilePath(Root root);

// Recursive, so that a batch can hold it while its own thread makes the calls it gathers.
std::recursive_mutex& RegistryMutex();

// The root's current tree; empty when the file does not exist or is unreadable.
const RegKey& ReadRoot(Root root);

// A change: returns ERROR_SUCCESS after changing the tree (setting *changed when it did), or
// an error code, in which case it must leave the tree as it was.
using Change = std::function<LONG(RegKey& tree, bool* changed)>;

// Runs the change as a transaction and saves when the tree changed. Returns the change's own
// error, or ERROR_ACCESS_DENIED / ERROR_CANTWRITE when the file could not be saved (the
// stored file then stays as it was).
// Inside a batch of the root: applies the change to the cached tree only and returns the
// change's result, or the error that kept the batch from starting.
LONG ModifyRoot(Root root, const Change& change);

// Batches nest; only the outermost end saves. The caller holds RegistryMutex() from before
// BeginBatch until after EndBatch. EndBatch returns the result of the save (or of the start).
void BeginBatch(Root root);
LONG EndBatch(Root root);

}  // namespace quorvex::win::registry_detail
