/*
 * Drives an archive's life: its properties, opening a file, a memory image or a caller's stream,
 * and closing. Opening hands the byte stream to volumes_ and builds a THvoDirManager over it.
 * Closing commits pending work, writes a central directory when nothing follows the stub, and
 * releases both even when committing fails. The Do* dispatchers call a handler when one is set;
 * otherwise they answer with defaults or message boxes, some of which change options_. Every
 * archiver shares one process-wide recursive lock and one replaceable read-write probe.
 */
#include "archive/HvoBaseArchiver.h"

#include "archive/HvoConst.h"
#include "archive/HvoExcept.h"
#include "archive/HvoStrFunc.h"
#include "archive/HvoUpdate.h"
#include "platform/AtomicFile.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

// Trivially destructible: it needs no destructor at unload, and lives as long as the
// library is loaded.
std::recursive_mutex ArchiverLock;
static_assert(std::is_trivially_destructible_v<std::recursive_mutex>);

// Opening for reading and writing, then closing at once, tells whether the file could be written;
// nothing is read or changed.
bool DefaultReadWriteProbe(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// SetHvoReadWriteProbe swaps this pointer. A null probe brings the default back, so the pointer is
// never null.
THvoReadWriteProbe ReadWriteProbe = DefaultReadWriteProbe;

// The text after the last "/", "\" or ":".
std::string FileNamePart(const std::string& name)
{
    // "dir/a.zip" gives "a.zip", while "C:" or "dir/" gives an empty string, which the open
    // methods refuse.
    const size_t cut = name.find_last_of("/\\:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// A file (not a folder) exists under the name.
bool ArchiveFileExists(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

// The lock is recursive, so a thread that holds it may enter again; each Enter needs its own
// Leave.
void EnterArchiverLock() { ArchiverLock.lock(); }
void LeaveArchiverLock() { ArchiverLock.unlock(); }

void SetHvoReadWriteProbe(THvoReadWriteProbe probe) { ReadWriteProbe = probe ? probe : DefaultReadWriteProbe; }

// ---- Construction ----------------------------------------------------------------------

THvoBaseArchiver::THvoBaseArchiver() = default;

// Create calls this right after construction. The level goes through SetCompressionLevel so that
// the numeric mode and the method are set with it.
void THvoBaseArchiver::Build()
{
    SetCompressionLevel(clFastest);
    encryptionMethod_ = caPkzipClassic;
    extractCorruptedFiles_ = false;
    repairOnOpen_ = true;
    spanningMode_ = smNone;
    zip64Mode_ = zmAuto;
    unicodeFilenames_ = false;
}

std::unique_ptr<THvoBaseArchiver> THvoBaseArchiver::Create()
{
    std::unique_ptr<THvoBaseArchiver> archiver(new THvoBaseArchiver);
    archiver->Build();
    return archiver;
}

THvoBaseArchiver::~THvoBaseArchiver()
{
    // Closing here commits and writes the directory as CloseArchive does; any exception from it is
    // swallowed.
    try {
        CloseArchive();
    } catch (...) {
        // A destructor cannot report: the stream and directory are released all the same.
    }
}

// The archive's Name goes into each exception, so a message can tell which archive failed.
[[noreturn]] void THvoBaseArchiver::Raise(int nativeError) { throw EHvoException(nativeError, Name); }

// ---- Properties ------------------------------------------------------------------------

void THvoBaseArchiver::SetCompressionLevel(THvoCompressionLevel value)
{
    compressionLevel_ = value;
    // Level and mode are two views of one setting: each setter derives the other and then resets
    // the method.
    compressionMode_ = static_cast<uint8_t>(LevelToMode(value));
    UpdateCompressionMethod();
}

void THvoBaseArchiver::SetCompressionMode(int value)
{
    // Only modes 0 through 9 are taken; any other value raises before a field changes.
    if (value < 0 || value > 9) Raise(5);
    compressionMode_ = static_cast<uint8_t>(value);
    compressionLevel_ = ModeToLevel(value);
    UpdateCompressionMethod();
}

std::string THvoBaseArchiver::CurrentVersion() const { return " 6.10"; }

void THvoBaseArchiver::SetPassword(const std::string& value) { password_ = value; }

void THvoBaseArchiver::SetSpanningMode(THvoSpanningMode value)
{
    // The spanning mode decides how volumes are named and opened, so it may change only while
    // closed.
    if (active_) throw platform::Exception("Cannot set spanning mode on open archive");
    spanningMode_ = value;
}

void THvoBaseArchiver::UpdateCompressionMethod() { compressionMethod_ = 0xFFFF; }

// ---- Guards ----------------------------------------------------------------------------

void THvoBaseArchiver::CheckActive()
{
    if (!active_) Raise(13);
}

void THvoBaseArchiver::CheckNoUpdate()
{
    // Refuses while updateCount_ is above zero.
    if (updateCount_ > 0) Raise(26);
}

void THvoBaseArchiver::ResetUpdateCount()
{
    if (updateCount_ > 0) updateCount_ = 0;
}

// ---- Open and close --------------------------------------------------------------------

void THvoBaseArchiver::OpenArchive()
{
    // An empty file part, as in "dir/", is refused unless the archive lives in memory.
    if (!inMemory_ && FileNamePart(fileName_).empty()) Raise(9);
    uint16_t mode = kHvoOpenCreate;
    // A missing file is created. An existing one opens read-write when the probe can open it that
    // way, otherwise read-only.
    if (!inMemory_ && ArchiveFileExists(fileName_))
        mode = ReadWriteProbe(fileName_) ? kHvoOpenReadWrite : kHvoOpenReadOnly;
    openMode_ = mode;
    OpenArchiveMode(mode);
}

void THvoBaseArchiver::OpenArchiveMode(uint16_t mode)
{
    // These checks run before the close, so a failed check leaves an open archive as it was.
    if (!inMemory_ && FileNamePart(fileName_).empty()) Raise(10);
    // A non-create open needs the file to exist, except with spanning or on a removable path,
    // where the volume can still be asked for.
    if (mode != kHvoOpenCreate && !ArchiveFileExists(fileName_) && spanningMode_ != smSpanning &&
        !IsRemovablePath(fileName_))
        throw EHvoException::CreateFmt(12, Name, {fileName_});
    // A memory image can only be created fresh.
    if (mode != kHvoOpenCreate && inMemory_) Raise(28);
    CloseArchive();
    openMode_ = mode;
    // A new archive, file or memory, starts at its first volume with a directory manager that
    // writes the stub if one is set. An existing file is read through the volume manager instead.
    if (mode == kHvoOpenCreate || inMemory_) {
        if (inMemory_) {
            volumes_.OpenMemory();
        } else {
            THvoVolumeNumberInfo first;
            first.SetFirst(true);
            volumes_.OpenVolume(first);
        }
        dirManager_ = std::make_unique<THvoDirManager>(volumes_.Stream(), *this, true);
    } else {
        volumes_.OpenArchiveDirectory();
    }
    // active_ is set only after the open succeeds, so an open that throws leaves the archiver
    // closed.
    active_ = true;
    if (AfterOpen) AfterOpen(*this);
}

// The caller's stream is read-only and never spanned. ReadDirectory runs at once, so a damaged
// stream throws here unless RepairOnOpen lets it be rebuilt.
void THvoBaseArchiver::OpenArchiveStream(TStream& stream)
{
    CloseArchive();
    openMode_ = kHvoOpenReadOnly;
    spanningMode_ = smNone;
    volumes_.UseStream(stream);
    dirManager_ = std::make_unique<THvoDirManager>(&stream, *this, false);
    dirManager_->ReadDirectory();
    active_ = true;
    if (AfterOpen) AfterOpen(*this);
}

void THvoBaseArchiver::ReleaseArchive()
{
    // The directory manager goes first because it holds a pointer to the volumes' stream.
    dirManager_.reset();
    volumes_.Release();
}

void THvoBaseArchiver::CloseArchive()
{
    // A closed archiver may still hold a stream from a failed open; that stream is released
    // anyway.
    if (!active_) {
        ReleaseArchive();
        return;
    }
    std::exception_ptr failure;
    try {
        // Commit comes first. A directory is then written only when the stream ends exactly at
        // Shift, meaning nothing but the stub was written, so a new empty archive still ends with
        // valid end records.
        Commit();
        TStream* stream = volumes_.Stream();
        if (stream && dirManager_ && stream->Size() == dirManager_->Shift) dirManager_->WriteDirectory();
    } catch (...) {
        // The error is kept so the archiver is marked closed and its stream and directory are
        // released before the error is rethrown.
        failure = std::current_exception();
    }
    active_ = false;
    ReleaseArchive();
    if (failure) std::rethrow_exception(failure);
}

void THvoBaseArchiver::SetInMemory(bool value)
{
    if (value == inMemory_) return;
    // Leaving memory: an image with no entries is first given a directory. The whole stream is
    // then copied into a string, written to fileName_, and the archive is reopened from that file.
    if (active_ && !value) {
        if (FileNamePart(fileName_).empty()) Raise(29);
        // An archive that received nothing is finished as closing would finish it.
        if (volumes_.Stream()->Size() == dirManager_->Shift) dirManager_->WriteDirectory();
        TStream& stream = *volumes_.Stream();
        // The whole archive is held a second time in this string while it is written.
        std::string image(static_cast<size_t>(stream.Size()), '\0');
        stream.SetPosition(0);
        stream.ReadBuffer(image.data(), static_cast<int64_t>(image.size()));
        // Written beside the file and renamed over it: a failed write keeps the old file.
        platform::WriteFileAtomically(fileName_, image, platform::FileErrorWording::ZipComponent);
        CloseArchive();
        inMemory_ = false;
        // inMemory_ is cleared before reopening, so OpenArchive takes the file path and probes the
        // file just written.
        OpenArchive();
    } else if (active_) {
        CloseArchive();
        inMemory_ = true;
        OpenArchive();
    }
    // When the archive is closed, only the flag changes, and the next open uses it.
    inMemory_ = value;
}

// ---- Event dispatchers -----------------------------------------------------------------

namespace {

std::string WithBackslashes(std::string name)
{
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

std::string WithSlashes(std::string name)
{
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// Caption of the component's own questions.
const char* const kConfirmationCaption = "Подтверждение";

} // namespace

void THvoBaseArchiver::DoOverallProgress(THvoProcessOperation Operation, THvoProgressPhase ProgressPhase,
                                         double Progress, bool& Cancel)
{
    // Without a handler the operation goes on; Cancel is written in every case.
    if (OnOverallProgress)
        OnOverallProgress(*this, Progress, Operation, ProgressPhase, Cancel);
    else
        Cancel = false;
}

void THvoBaseArchiver::DoFileProgress(const std::string& FileName, THvoProcessOperation Operation, double Progress,
                                      THvoProgressPhase ProgressPhase, bool& Cancel)
{
    // Handlers see names with backslashes, while names inside the archive use slashes.
    if (OnFileProgress)
        OnFileProgress(*this, WithBackslashes(FileName), Progress, Operation, ProgressPhase, Cancel);
    else
        Cancel = false;
}

void THvoBaseArchiver::DoCopyTempFileProgress(THvoProgressPhase ProgressPhase, bool& Cancel, double Progress)
{
    // Cancel is reset before the handler runs, so a handler that ignores it lets the copy go on.
    Cancel = false;
    if (OnCopyTempFileProgress) OnCopyTempFileProgress(*this, Progress, ProgressPhase, Cancel);
}

void THvoBaseArchiver::DoConfirmOverwrite(const std::string& SourceFileName, std::string& DestFileName, bool& Confirm)
{
    if (OnConfirmOverwrite) {
        OnConfirmOverwrite(*this, SourceFileName, DestFileName, Confirm);
        return;
    }
    // With no handler a four-way box asks. "No" refuses this file only. The to-all answers also
    // set options_.OverwriteMode, so later files are not asked again.
    Confirm = false;
    const auto answer = platform::ShowMessageBox(
        0, HvoFormat(HvoPromptText(kHvoPromptOverwrite), {HvoVisibleText(DestFileName), HvoVisibleText(SourceFileName)}), kConfirmationCaption,
        platform::MsgIcon::Question, platform::MsgButtons::YesNoNoToAllYesToAll);
    switch (answer) {
    case platform::MsgResult::Yes: Confirm = true; break;
    case platform::MsgResult::NoToAll: options_.OverwriteMode = omNever; break;
    case platform::MsgResult::YesToAll:
        Confirm = true;
        options_.OverwriteMode = omAlways;
        break;
    default: break;
    }
}

void THvoBaseArchiver::DoConfirmProcessFile(const std::string& FileName, THvoProcessOperation Operation, bool& Confirm)
{
    // Every file is processed unless a handler says otherwise.
    Confirm = true;
    if (OnConfirmProcessFile) OnConfirmProcessFile(*this, FileName, Operation, Confirm);
}

void THvoBaseArchiver::DoPassword(const std::string& FileName, std::string& NewPassword, bool& SkipFile)
{
    // Without a handler the password dialog asks, and it may set SkipFile.
    if (OnPassword)
        OnPassword(*this, FileName, NewPassword, SkipFile);
    else
        PasswordDialog(FileName, NewPassword, SkipFile);
}

void THvoBaseArchiver::DoProcessFileFailure(const std::string& FileName, THvoProcessOperation Operation,
                                            int NativeError, int ErrorCode, const std::string& ErrorMessage,
                                            THvoAction& Action)
{
    // Ignore is the starting answer, and a handler may change it.
    Action = fxaIgnore;
    if (OnProcessFileFailure) {
        OnProcessFileFailure(*this, FileName, Operation, NativeError, ErrorCode, ErrorMessage, Action);
        return;
    }
    // Native error 45 aborts without asking. ReadDirectory treats the same code as a cancelled
    // volume request.
    if (NativeError == 45) {
        Action = fxaAbort;
        return;
    }
    // With native error 61 the message is shown as given and Retry is not offered; any other error
    // is wrapped in the processing-error prompt.
    const bool nameTooLong = NativeError == 61;
    const std::string text =
        nameTooLong ? ErrorMessage : HvoFormat(HvoPromptText(kHvoPromptProcessingError), {ErrorMessage});
    const auto answer =
        platform::ShowMessageBox(0, text, kConfirmationCaption, platform::MsgIcon::Question,
                                 nameTooLong ? platform::MsgButtons::AbortIgnore : platform::MsgButtons::AbortRetryIgnore);
    // Closing the box in any other way counts as abort.
    Action = answer == platform::MsgResult::Retry    ? fxaRetry
             : answer == platform::MsgResult::Ignore ? fxaIgnore
                                                      : fxaAbort;
}

void THvoBaseArchiver::DoRequestBlankVolume(int VolumeNumber, std::string& VolumeFileName, bool& Cancel)
{
    // A negative number is treated as the first volume. Handlers and prompts count from one, so
    // VolumeNumber 2 is shown as 3.
    if (VolumeNumber < 0) VolumeNumber = 0;
    VolumeFileName = fileName_;
    GetVolumeName(VolumeFileName, VolumeNumber, false);
    Cancel = false;
    if (OnRequestBlankVolume) {
        OnRequestBlankVolume(*this, VolumeNumber + 1, VolumeFileName, Cancel);
    } else if (spanningMode_ == smSpanning) {
        const auto answer =
            platform::ShowMessageBox(0, HvoFormat(HvoPromptText(kHvoPromptInsertBlankDisk), {VolumeNumber + 1}),
                                     kConfirmationCaption, platform::MsgIcon::Question, platform::MsgButtons::OKCancel);
        Cancel = answer != platform::MsgResult::OK;
    }
}

bool THvoBaseArchiver::AskForDisk(const std::string& text)
{
    // True only when OK is chosen.
    return platform::ShowMessageBox(0, text, kConfirmationCaption, platform::MsgIcon::Question,
                                    platform::MsgButtons::OKCancel) == platform::MsgResult::OK;
}

namespace {

// Whether the named volume exists; the name becomes the file found (letter case aside).
bool ResolveVolume(std::string& name)
{
    // An empty result from FindVolumeFile means nothing matched.
    const std::string found = FindVolumeFile(name);
    if (found.empty()) return false;
    name = found;
    return true;
}

} // namespace

void THvoBaseArchiver::DoRequestFirstVolume(std::string& VolumeFileName, bool& Cancel)
{
    VolumeFileName = fileName_;
    // The third argument is true only when no handler will answer.
    GetVolumeName(VolumeFileName, 0, !OnRequestFirstVolume);
    Cancel = false;
    if (OnRequestFirstVolume) {
        OnRequestFirstVolume(*this, VolumeFileName, Cancel);
    } else if (spanningMode_ == smSpanning) {
        // With spanning the user is asked for the first disk and the name is rebuilt afterwards.
        // Without spanning the file must exist, unless the archive is being created.
        Cancel = !AskForDisk(HvoPromptText(kHvoPromptInsertFirstDisk));
        VolumeFileName = fileName_;
        GetVolumeName(VolumeFileName, 0, true);
    } else {
        Cancel = !ResolveVolume(VolumeFileName) && openMode_ != kHvoOpenCreate;
    }
}

void THvoBaseArchiver::DoRequestLastVolume(std::string& VolumeFileName, bool& Cancel)
{
    VolumeFileName = fileName_;
    GetVolumeName(VolumeFileName, -1, true);
    Cancel = false;
    if (OnRequestLastVolume) {
        OnRequestLastVolume(*this, VolumeFileName, Cancel);
    } else if (spanningMode_ == smSpanning) {
        bool first = true;
        // The first prompt asks for the last disk. Each later prompt names the file not found,
        // until it is found or the user cancels.
        do {
            Cancel = !AskForDisk(first ? std::string(HvoPromptText(kHvoPromptInsertLastDisk))
                                       : HvoFormat(HvoPromptText(kHvoPromptFileNotOnDisk), {HvoVisibleText(VolumeFileName)}));
            first = false;
        } while (!Cancel && !ResolveVolume(VolumeFileName));
    } else {
        Cancel = !ResolveVolume(VolumeFileName);
    }
}

void THvoBaseArchiver::DoRequestMiddleVolume(int VolumeNumber, std::string& VolumeFileName, bool& Cancel)
{
    VolumeFileName = fileName_;
    GetVolumeName(VolumeFileName, VolumeNumber, !OnRequestMiddleVolume);
    Cancel = false;
    if (OnRequestMiddleVolume) {
        OnRequestMiddleVolume(*this, VolumeNumber + 1, VolumeFileName, Cancel);
        return;
    }
    if (spanningMode_ == smSpanning)
        Cancel = !AskForDisk(HvoFormat(HvoPromptText(kHvoPromptInsertDisk), {VolumeNumber + 1}));
    else
        Cancel = !ResolveVolume(VolumeFileName);
    // The name is rebuilt from fileName_ after asking, whatever ResolveVolume found.
    VolumeFileName = fileName_;
    GetVolumeName(VolumeFileName, VolumeNumber, true);
}

void THvoBaseArchiver::DoDiskFull(int VolumeNumber, const std::string& VolumeFileName, bool& Cancel)
{
    // With VolumeNumber -1 the incoming Cancel is kept.
    if (VolumeNumber != -1) Cancel = false;
    if (OnDiskFull) {
        OnDiskFull(*this, VolumeNumber + 1, VolumeFileName, Cancel);
        return;
    }
    // Without a handler, a full disk throws outside spanning. With spanning, the box shows the
    // volume's size limit and the free space where VolumeFileName lies.
    if (spanningMode_ != smSpanning) throw EHvoException(65, {});
    THvoVolumeNumberInfo volume = volumes_.Current();
    // -1 keeps the current volume's own number.
    if (VolumeNumber >= 0) volume.SetNumber(VolumeNumber);
    const int64_t required = spanningOptions_.VolumeSizeLimit(volume);
    const int64_t available = DiskFree(VolumeFileName);
    const auto answer =
        platform::ShowMessageBox(0, HvoFormat(HvoPromptText(kHvoPromptDiskFull), {required, available}),
                                 kConfirmationCaption, platform::MsgIcon::Question, platform::MsgButtons::OKCancel);
    Cancel = answer != platform::MsgResult::OK;
}

void THvoBaseArchiver::DoStoreFile(std::string& FileName, int32_t& FileAttr, std::string& Comment,
                                   const std::string& OriginalFileName)
{
    // FileName is converted only around the handler; with no handler it stays untouched.
    if (!OnStoreFile) return;
    FileName = WithBackslashes(FileName);
    OnStoreFile(*this, FileName, FileAttr, Comment, OriginalFileName);
    // The handler's name is turned back to slashes for storage.
    FileName = WithSlashes(FileName);
}

void THvoBaseArchiver::DoExtractFile(std::string& FileName, uint32_t& FileAttr, const std::string& Comment)
{
    // Unlike in DoStoreFile, the name stays in backslash form after the call, with or without a
    // handler.
    FileName = WithBackslashes(FileName);
    if (OnExtractFile) OnExtractFile(*this, FileName, FileAttr, Comment);
}

std::string THvoBaseArchiver::MakeTempFileName()
{
    std::error_code ec;
    // tempDir_ takes precedence over the system temporary folder.
    const std::string folder = tempDir_.empty() ? std::filesystem::temp_directory_path(ec).string() : tempDir_;
    const std::string pattern = WideIncludeTrailingBackslash(folder) + "hvXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp replaces the six X with a unique suffix and creates the file, so no one else can
    // take the name. The empty file is left for the caller.
    const int fd = mkstemp(name.data());
    // The pattern, not a chosen name, is reported together with errno from mkstemp.
    if (fd < 0) throw platform::EFCreateError(platform::CannotCreateFileText(pattern, errno));
    close(fd);
    return std::string(name.data());
}
