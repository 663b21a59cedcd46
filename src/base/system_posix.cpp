// Native build: the same services over POSIX, for the core's tests.
#include <dirent.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/paths.h"
#include "base/system.h"

namespace tw {
namespace {

std::string system_message(int error) {
    return std::strerror(error);
}

// Owns one descriptor and closes it at the end of the scope, early returns included. Not copyable,
// because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Loops because write may take only part of the bytes: if 4 of 10 are written, the next round
// offers the last 6. On false, errno still holds the reason and the bytes already written stay in
// the file.
bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            // A signal came before anything was written; the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty differ: a variable set to nothing gives an empty string.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

LocalTime local_now() {
    return local_time_at(static_cast<std::int64_t>(std::time(nullptr)));
}

LocalTime local_time_at(std::int64_t unix_s) {
    const auto moment = static_cast<std::time_t>(unix_s);
    std::tm parts{};
    localtime_r(&moment, &parts);
    // tm counts years from 1900 and months from 0, so tm_year 125 with tm_mon 0 means January
    // 2025.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::int64_t unix_time_now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

double seconds_since_system_start() {
    timespec now{};
    // Unlike CLOCK_MONOTONIC, this clock goes on counting while the machine sleeps.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Takes an flock on a file named after the lock and the user id. The lock hangs on the open
// descriptor, not on the file's existence, so the file can stay behind and a process that dies
// gives the lock up.
ProcessLock::ProcessLock(const char* name, unsigned wait_ms) {
    const std::string path = "/tmp/" + std::string(name) + "-" + std::to_string(::getuid()) + ".sperre";
    // With O_CLOEXEC a program started meanwhile does not keep the descriptor, and with it the
    // lock, after this object is gone.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    handle_ = fd;
    // flock has no timeout, so it is polled every 10 ms. The first try comes before any wait:
    // wait_ms 0 means one attempt, 25 means tries at about 0, 10, 20 and 30 ms.
    for (unsigned waited = 0;; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (waited >= wait_ms) return;
        ::usleep(10'000);
    }
}

ProcessLock::~ProcessLock() {
    // handle_ is also set when the wait ran out, so the descriptor is closed even if the lock was
    // never held.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // releases the lock
}

Result<std::string> read_file(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return fail(system_message(errno));
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(system_message(errno));
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

bool file_exists(const std::string& path) {
    struct stat info{};
    // stat follows links: a link to a regular file counts, a dangling one does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::int64_t> file_modified_time(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool folder_exists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Climbs to the nearest existing folder, then creates downwards: with only "/a" present, "/a/b/c"
// makes b and then c. The empty parent of "/a" or of a plain name ends the recursion as a success.
Status create_folders(const std::string& path) {
    if (path.empty()) return {};
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return fail(system_message(ENOTDIR));
    }
    if (auto parent = create_folders(parent_path(path)); !parent) return parent;
    // Another process may create the folder between stat and mkdir, so EEXIST is no failure.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return fail(system_message(errno));
    return {};
}

Status write_file_flushed(const std::string& path, std::string_view content) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid()) return fail(system_message(errno));
    // The text is built before the destructor closes the file, so close cannot replace errno
    // first.
    if (!write_all(file.get(), content) || ::fsync(file.get()) != 0) return fail(system_message(errno));
    return {};
}

Status move_file_over(const std::string& from, const std::string& to) {
    Status moved = rename_file_over(from, to);
    if (!moved) ::unlink(from.c_str());
    return moved;
}

Status rename_file_over(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(system_message(errno));
    return {};
}

// POSIX renames never wait for a busy file.
Status rename_file_over_once(const std::string& from, const std::string& to) {
    return rename_file_over(from, to);
}

bool append_to_file_shared(const std::string& path, std::string_view content) {
    // O_APPEND puts each write at the current end of the file, so processes appending at the same
    // time do not overwrite each other.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    return file.valid() && write_all(file.get(), content);
}

Status remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return fail(system_message(errno));
    return {};
}

std::vector<std::string> files_in_folder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // This test also drops "." and "..", which readdir delivers too. The names keep the
        // folder's own order, unsorted.
        if (file_exists(join_path(folder, name))) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace tw
