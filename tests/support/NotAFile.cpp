/*
 * Builds, in one folder, three paths a reader must refuse: a FIFO, a symbolic link to /dev/zero
 * and a sparse file one byte over kProfileFileMaxBytes. Each is paired with the errno the reader
 * should report. A failed creation throws std::system_error with errno and the path.
 */
#include "NotAFile.h"

#include "ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

std::vector<NotAFile> makeNotAFiles(const std::filesystem::path& folder, const std::string& extension,
                                    const std::string& start) {
    namespace fs = std::filesystem;
    const auto fail = [](const fs::path& path) {
        throw std::system_error(errno, std::generic_category(), path.string());
    };
    const fs::path fifo = folder / ("pipe." + extension);
    if (::mkfifo(fifo.c_str(), 0600) != 0) fail(fifo);
    const fs::path device = folder / ("zero." + extension);
    fs::create_symlink("/dev/zero", device);
    // Holes only: it takes no room on the disk.
    const fs::path huge = folder / ("huge." + extension);
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail(huge);
    // The file gets `start` as its first bytes, then is extended to kProfileFileMaxBytes + 1. It
    // is closed before the check, so a failed write or truncate does not leave the descriptor
    // open.
    const bool sized = ::write(fd, start.data(), start.size()) == ssize_t(start.size()) &&
                       ::ftruncate(fd, off_t(kProfileFileMaxBytes + 1)) == 0;
    ::close(fd);
    if (!sized) fail(huge);
    return {{"a FIFO", fifo, EINVAL}, {"a character device", device, EINVAL}, {"a file beyond the limit", huge, EFBIG}};
}
