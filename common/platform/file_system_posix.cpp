#include "common/platform/file_system.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "common/error.h"
#include "common/platform/path.h"

namespace velto {

void WriteFileAtomic(const std::string& APath, std::string_view ABytes) {
    const std::string target = ToNativePath(APath).string();
    std::string temp = target + ".veltotmp-XXXXXX";

    auto fail = [&](const char* AWhat, int AErr) {
        throw EFileError(std::string(AWhat) + " '" + APath +
                         "': " + std::generic_category().message(AErr));
    };

    int fd = mkstemp(temp.data());
    if (fd < 0)
        fail("Cannot create file", errno);

    // mkstemp makes 0600; give the file the mode the old one had, or the usual default.
    struct stat st {};
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    int err = 0;
    if (fchmod(fd, mode) != 0)
        err = errno;
    const char* p = ABytes.data();
    size_t left = ABytes.size();
    while (!err && left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (!err && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && !err)
        err = errno;
    if (!err && rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err) {
        unlink(temp.c_str());
        fail("Cannot write file", err);
    }
}

} // namespace velto
