#include "platform/registry/registry_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/debug/debug_output.h"
#include "platform/home/quorvex_home.h"
#include "platform/posix/unique_fd.h"
#include "platform/registry/registry_file.h"
#include "platform/registry/registry_testing.h"

namespace quorvex::win::registry_detail {
namespace {

#ifdef QUORVEX_REGISTRY_CRASH_TESTING
std::atomic<long> g_save_abort_bytes{-1};
#endif

// What distinguishes one saved file from the next: every save renames a new inode into place.
struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct CachedRoot {
    bool valid = false;
    bool blocked = false;  // the file is unusable and still in place: never save over it
    std::string path;
    FileIdentity identity;
    RegKey tree;
};

// Never destroyed: settings may be saved from other files' static destructors.
CachedRoot& Cache(Root root) {
    static auto* caches = new CachedRoot[kRootCount];
    return caches[static_cast<int>(root)];
}

std::string RegistryDir() { return home::QuorvexHome() + "/registry"; }

FileIdentity Identify(const std::string& path) {
    FileIdentity id;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
}

LONG ErrorFromErrno(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_CANTWRITE;
    }
}

bool ReadWholeFile(const std::string& path, std::string* out, std::string* why) {
    posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        *why = std::strerror(errno);
        return false;
    }
    out->clear();
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        out->append(buf, static_cast<size_t>(n));
    }
    return true;
}

// Reads and parses the file; false with the reason when it cannot be used.
bool LoadFile(const std::string& path, RegKey* tree, std::string* why) {
    std::string text;
    if (!ReadWholeFile(path, &text, why)) return false;
    return ParseRegistryFile(text, tree, why);
}

std::string AsidePath(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    std::string base = path + ".corrupt-" + stamp;
    std::string candidate = base;
    struct stat st {};
    for (int n = 2; ::lstat(candidate.c_str(), &st) == 0; ++n) {
        candidate = base + "-" + std::to_string(n);
    }
    return candidate;
}

// Moves an unusable file out of the way (under the exclusive lock). False when it stays.
bool SetAside(Root root, const std::string& path, const std::string& why) {
    std::string aside = AsidePath(path);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        debug::Printf("registry: %s is unreadable (%s) and cannot be moved aside (%s); %s reads "
                      "as empty and will not be saved\n",
                      path.c_str(), why.c_str(), std::strerror(errno), RootName(root));
        return false;
    }
    debug::Printf("registry: %s is unreadable (%s); kept as %s; %s starts empty\n", path.c_str(),
                  why.c_str(), aside.c_str(), RootName(root));
    return true;
}

// An exclusive advisory lock on <dir>/<ROOT>.lock, released on destruction.
class RootLock {
public:
    explicit RootLock(Root root) {
        std::string path = RegistryDir() + "/" + RootName(root) + ".lock";
        fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!fd_) {
            error_ = errno;
            return;
        }
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                fd_.reset();
                return;
            }
        }
    }

    bool held() const { return fd_.valid(); }
    int error() const { return error_; }

private:
    posix::UniqueFd fd_;  // closing it releases the lock
    int error_ = 0;
};

enum class LoadState { kReady, kBlocked };

// A batch open on a root: its file lock, held from the start to the end of the batch.
struct BatchState {
    int depth = 0;
    std::unique_ptr<RootLock> lock;
    LONG start_error = ERROR_SUCCESS;  // why the batch could not take the root; its changes fail so
    bool dirty = false;
};

// Never destroyed, like the caches.
BatchState& Batch(Root root) {
    static auto* batches = new BatchState[kRootCount];
    return batches[static_cast<int>(root)];
}

// Brings the cache up to date with the file; the caller holds the lock when locked is set.
// kBlocked: the file is unusable and could not be moved aside, so it must not be saved over.
LoadState Refresh(Root root, bool locked) {
    CachedRoot& c = Cache(root);
    // Inside a batch the cache holds changes not yet saved; nobody else saves while we hold the lock.
    if (const BatchState& b = Batch(root); b.depth > 0 && b.start_error == ERROR_SUCCESS && c.valid) {
        return c.blocked ? LoadState::kBlocked : LoadState::kReady;
    }
    std::string path = RootFilePath(root);
    FileIdentity id = Identify(path);
    if (c.valid && c.path == path && c.identity == id) {
        if (!c.blocked) return LoadState::kReady;
        if (!locked) return LoadState::kBlocked;  // reported already; retried by the next change
    }
    c.valid = true;
    c.blocked = false;
    c.path = path;
    c.identity = id;
    c.tree = RegKey();
    if (!id.exists) return LoadState::kReady;

    std::string why;
    if (LoadFile(path, &c.tree, &why)) return LoadState::kReady;

    if (!locked) {
        // Another process may be replacing the file right now: decide under the lock.
        RootLock lock(root);
        if (lock.held()) {
            c.valid = false;
            return Refresh(root, true);
        }
    }
    c.tree = RegKey();
    if (SetAside(root, path, why)) {
        c.identity = Identify(path);
        return LoadState::kReady;
    }
    c.blocked = true;
    return LoadState::kBlocked;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SyncDirectory(const std::string& dir) {
    posix::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && ::fsync(fd.get()) == 0;
}

// Writes the text to a temporary file beside the target and renames it into place.
LONG SaveFile(const std::string& dir, const std::string& path, const std::string& text) {
    std::string temp = path + ".tmp";
    posix::UniqueFd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file) return ErrorFromErrno(errno);

#ifdef QUORVEX_REGISTRY_CRASH_TESTING
    if (const long abort_after = g_save_abort_bytes.load(); abort_after >= 0) {
        WriteAll(file.get(), text.data(), std::min(text.size(), static_cast<size_t>(abort_after)));
        ::_exit(86);
    }
#endif

    int err = 0;
    if (!WriteAll(file.get(), text.data(), text.size()) || ::fsync(file.get()) != 0) err = errno;
    // A failed close may mean the data never reached the file: no rename then.
    if (file.reset() != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return ErrorFromErrno(err);
    }
    SyncDirectory(dir);
    return ERROR_SUCCESS;
}

bool MakeDirectories(const std::string& dir, int* err) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            *err = errno;
            return false;
        }
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *err = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace

const char* RootName(Root root) {
    switch (root) {
        case Root::kClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case Root::kCurrentUser:
            return "HKEY_CURRENT_USER";
        case Root::kLocalMachine:
            return "HKEY_LOCAL_MACHINE";
    }
    return "HKEY_UNKNOWN";
}

std::string RootFilePath(Root root) { return RegistryDir() + "/" + RootName(root) + ".reg"; }

std::recursive_mutex& RegistryMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

const RegKey& ReadRoot(Root root) {
    Refresh(root, false);
    return Cache(root).tree;
}

namespace {

// Takes the root for a change: its directory exists, its lock is held and the cache is current.
// On failure the lock is released and the error says why.
LONG TakeRoot(Root root, std::unique_ptr<RootLock>* lock) {
    std::string dir = RegistryDir();
    int err = 0;
    if (!MakeDirectories(dir, &err)) {
        debug::Printf("registry: cannot create %s (%s); %s not saved\n", dir.c_str(),
                      std::strerror(err), RootName(root));
        return ErrorFromErrno(err);
    }
    *lock = std::make_unique<RootLock>(root);
    if (!(*lock)->held()) {
        debug::Printf("registry: cannot lock %s in %s (%s); not saved\n", RootName(root), dir.c_str(),
                      std::strerror((*lock)->error()));
        LONG error = ErrorFromErrno((*lock)->error());
        lock->reset();
        return error;
    }
    if (Refresh(root, true) == LoadState::kBlocked) {
        lock->reset();
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

// Writes the cached tree of a taken root to its file.
LONG SaveRoot(Root root) {
    CachedRoot& c = Cache(root);
    LONG saved = SaveFile(RegistryDir(), c.path, FormatRegistryFile(c.tree));
    if (saved != ERROR_SUCCESS) {
        debug::Printf("registry: cannot save %s (error %d); the stored file is unchanged\n",
                      c.path.c_str(), static_cast<int>(saved));
        c.valid = false;  // the next read takes the file as it is again
        return saved;
    }
    c.identity = Identify(c.path);
    return ERROR_SUCCESS;
}

}  // namespace

LONG ModifyRoot(Root root, const Change& change) {
    BatchState& batch = Batch(root);
    std::unique_ptr<RootLock> lock;
    if (batch.depth > 0) {
        if (batch.start_error != ERROR_SUCCESS) return batch.start_error;
    } else if (LONG taken = TakeRoot(root, &lock); taken != ERROR_SUCCESS) {
        return taken;
    }

    bool changed = false;
    LONG result = change(Cache(root).tree, &changed);
    if (result != ERROR_SUCCESS || !changed) return result;
    if (batch.depth > 0) {
        batch.dirty = true;
        return ERROR_SUCCESS;
    }
    return SaveRoot(root);
}

void BeginBatch(Root root) {
    BatchState& batch = Batch(root);
    if (batch.depth == 0) {
        batch.dirty = false;
        batch.start_error = TakeRoot(root, &batch.lock);
    }
    ++batch.depth;
}

LONG EndBatch(Root root) {
    BatchState& batch = Batch(root);
    if (batch.depth == 0 || --batch.depth > 0) return ERROR_SUCCESS;
    LONG result = batch.start_error;
    if (result == ERROR_SUCCESS && batch.dirty) result = SaveRoot(root);
    batch.lock.reset();
    batch.dirty = false;
    batch.start_error = ERROR_SUCCESS;
    return result;
}

}  // namespace quorvex::win::registry_detail

namespace quorvex::win::registry_testing {

#ifdef QUORVEX_REGISTRY_CRASH_TESTING
void SetSaveAbortForTesting(long bytes) { registry_detail::g_save_abort_bytes.store(bytes); }
#endif

void DropCacheForTesting() {
    std::lock_guard lock(registry_detail::RegistryMutex());
    for (int i = 0; i < registry_detail::kRootCount; ++i) {
        registry_detail::Cache(static_cast<registry_detail::Root>(i)) = registry_detail::CachedRoot();
    }
}

}  // namespace quorvex::win::registry_testing
