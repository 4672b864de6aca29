/*
 * Replaces files by writing a hidden temporary file beside the real target, syncing it and
 * renaming it over the target, so readers see either the old or the new content. Both
 * WriteFileAtomically overloads give ReplaceFile a fill function that writes through the temporary
 * descriptor and returns 0 or an errno: the stream overload through FdBuf, the bytes overload
 * through WriteAll. Symbolic links are resolved first, and the temporary file is removed on every
 * failure before the error is thrown.
 */
#include "platform/AtomicFile.h"

#include "platform/Exceptions.h"
#include "platform/Format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Writes all n bytes; 0, or the error number of the failed write.
int WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop advances past what it took and
        // retries an interrupted call.
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

// A minimal output buffer over a file descriptor; remembers the first write error.
class FdBuf : public std::streambuf {
public:
    // A 64 KiB (1 << 16) put area that goes to the descriptor only when it fills, on sync or on
    // flushAll.
    explicit FdBuf(int fd) : fd_(fd), buf_(1 << 16) { setp(buf_.data(), buf_.data() + buf_.size()); }
    int error() const { return error_; }
    bool flushAll() { return drain(); }

protected:
    int_type overflow(int_type ch) override
    {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return drain() ? 0 : -1; }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        // A block larger than the whole buffer is written directly, after what is already buffered
        // so the bytes keep their order; a failure reports 0 bytes written.
        if (n > static_cast<std::streamsize>(buf_.size())) {
            if (!drain()) return 0;
            return writeAll(s, static_cast<size_t>(n)) ? n : 0;
        }
        return std::streambuf::xsputn(s, n);
    }

private:
    bool writeAll(const char* p, size_t n)
    {
        const int error = WriteAll(fd_, p, n);
        if (error && !error_) error_ = error;
        return error == 0;
    }
    bool drain()
    {
        const size_t n = static_cast<size_t>(pptr() - pbase());
        const bool ok = writeAll(pbase(), n);
        // The put area is reset even after a failed write, so buffered bytes are dropped while
        // error_ keeps the first error.
        setp(buf_.data(), buf_.data() + buf_.size());
        return ok;
    }

    int fd_;
    std::vector<char> buf_;
    int error_ = 0;
};

mode_t CurrentUmask()
{
    // /proc/self/status has it without the race of umask(0)/umask(old).
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned value = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                found = true;
                break;
            }
        std::fclose(f);
        if (found) return static_cast<mode_t>(value);
    }
    const mode_t old = ::umask(022);
    ::umask(old);
    return old;
}

// The file that is really replaced: a symbolic link's destination, link by link.
std::filesystem::path ResolveTarget(std::filesystem::path p)
{
    // Follows at most 40 links and resolves a relative destination against the link's own folder;
    // an unreadable link ends the walk at the path reached so far.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(p, ec)) break;
        auto dest = std::filesystem::read_symlink(p, ec);
        if (ec) break;
        p = dest.is_absolute() ? dest : p.parent_path() / dest;
    }
    return p;
}

} // namespace

std::string FileCreateErrorText(const std::filesystem::path& path, int error)
{
    return Format("Не удалось создать файл \"%s\". %s", path.string().c_str(), SysErrorMessage(error).c_str());
}

std::string FileOpenErrorText(const std::filesystem::path& path, int error)
{
    return Format("Не удалось открыть файл \"%s\". %s", path.string().c_str(), SysErrorMessage(error).c_str());
}

std::string CannotCreateFileText(const std::filesystem::path& path, int error)
{
    return Format("Cannot create file \"%s\". %s", path.string().c_str(), SysErrorMessage(error).c_str());
}

std::string CannotOpenFileText(const std::filesystem::path& path, int error)
{
    return Format("Cannot open file \"%s\". %s", path.string().c_str(), SysErrorMessage(error).c_str());
}

namespace {

// Replaces the target with a temporary file that fill writes through its descriptor;
// fill gives 0, or the error number of a failed write.
void ReplaceFile(const std::filesystem::path& target, const std::function<int(int fd)>& fill,
                 FileErrorWording wording)
{
    const auto createError = [&target, wording](int err) {
        return EFCreateError(wording == FileErrorWording::ZipComponent ? CannotCreateFileText(target, err)
                                                                       : FileCreateErrorText(target, err));
    };
    const std::filesystem::path real = ResolveTarget(target);
    std::filesystem::path dir = real.parent_path();
    if (dir.empty()) dir = ".";
    // The temporary file is in the destination's folder, so the rename stays on one file system.
    // mkostemp rewrites the X characters of tmpl in place, which is why tmp is copied only after
    // the call.
    std::string tmpl = (dir / ("." + real.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) throw createError(errno);
    const std::string tmp = tmpl;

    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw createError(err);
    };

    struct stat st{};
    // An existing file keeps its permission bits, including set-id and sticky (07777). A new file
    // gets 0666 less the umask: umask 022 gives 0644. fchmod is needed because mkostemp creates
    // the file with mode 0600.
    const mode_t mode = ::stat(real.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (::fchmod(fd, mode) != 0) fail(errno);

    int writeError = 0;
    // An exception from the writer removes the temporary file and is rethrown unchanged, not
    // wrapped in EFCreateError.
    try {
        writeError = fill(fd);
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (writeError) fail(writeError);
    // The contents are on disk before the target's name points to them.
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw createError(err);
    }
    // Renaming over real rather than target replaces a symbolic link's destination and leaves the
    // link itself.
    if (::rename(tmp.c_str(), real.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw createError(err);
    }
}

} // namespace

void WriteFileAtomically(const std::filesystem::path& target, const std::function<void(std::ostream&)>& writer,
                         FileErrorWording wording)
{
    ReplaceFile(target, [&writer](int fd) {
        FdBuf buf(fd);
        std::ostream os(&buf);
        writer(os);
        os.flush();
        // Returns the first write error the buffer recorded, or EIO when flushing failed without
        // one.
        if (!buf.flushAll() || buf.error()) return buf.error() ? buf.error() : EIO;
        return 0;
    }, wording);
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, FileErrorWording wording)
{
    // Straight from the bytes: no stream buffer to fill for a text already in memory.
    ReplaceFile(target, [bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, wording);
}

void OpenInputFile(const std::filesystem::path& path, std::ifstream& stream)
{
    // errno is cleared so that a value left by an earlier call is not reported; when the failed
    // open sets none, ENOENT is used.
    errno = 0;
    stream.open(path, std::ios::binary | std::ios::in);
    if (!stream.is_open()) throw EFOpenError(FileOpenErrorText(path, errno ? errno : ENOENT));
}

} // namespace platform
