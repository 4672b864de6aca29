/*
 * Manages the loader library's lifetime. Start opens the file and binds its entry points, then
 * checks the file's version record, makes this process's termination event and fills the parameter
 * block. Unload, which the destructor also runs, clears the entry points before it releases the
 * library.
 */
#include "configurator/core/LoaderLibrary.h"

#include "configurator/core/LoaderHost.h"
#include "platform/Dialogs.h"
#include "platform/NamedEvent.h"
#include "platform/SharedLibrary.h"
#include "platform/VersionRecord.h"

#include <unistd.h>

bool LoaderFileVersionSupported(const std::filesystem::path& file)
{
    platform::VersionRecord record;
    // A file whose version record cannot be read is judged as one without a version, so
    // LoaderVersionSupported decides the nullopt case.
    if (!platform::ReadVersionRecord(file, record)) return LoaderVersionSupported(std::nullopt);
    return LoaderVersionSupported(TLoaderVersion{record.major, record.minor, record.release, record.build});
}

TLoaderLibrary::TLoaderLibrary() = default;

TLoaderLibrary::~TLoaderLibrary() { Unload(); }

bool TLoaderLibrary::Start(const TLoaderStartRequest& request)
{
    library_ = std::make_unique<platform::SharedLibrary>(request.File);
    if (!library_->IsOpen()) {
        // Dropping the failed handle makes Loaded report false; the event is never made and the
        // block stays zero.
        library_.reset();
        request.Log(kLoaderMissing);
        return false;
    }
    Bind();
    bool quit = false;
    // The version is checked only after binding, so the entry points stay bound even when the user
    // is asked about quitting and answers No.
    if (!LoaderFileVersionSupported(request.File)) {
        request.Log(kLoaderOutdated);
        quit = platform::ShowMessageBox(request.HostWindow, std::string(kLoaderOutdated) + "\nВыйти из приложения?",
                                        "Предупреждение", platform::MsgIcon::Warning,
                                        platform::MsgButtons::YesNo) == platform::MsgResult::Yes;
    }
    // The process id in the name gives each running instance its own event.
    manualTermEvent_ = std::make_unique<platform::NamedEvent>(
        "Global\\ManualTermEvent" + std::to_string(::getpid()), false, false);
    params_ = MakeLoaderParams(request.HostWindow, request.FirstArgument, manualTermEvent_->Handle());
    return quit;
}

void TLoaderLibrary::Bind()
{
    entries_ = {};
    if (!library_) return;
    const auto lookup = [this](const char* name) { return library_->Symbol(name); };
    BindEntryPoints(entries_, kSarnupolexEntryPoints, lookup);
    BindEntryPoints(entries_, kOlderInvokeEntryPoints, lookup);
}

void TLoaderLibrary::OperationEnded()
{
    if (manualTermEvent_) manualTermEvent_->Reset();
}

void TLoaderLibrary::Unload()
{
    // The entry points are cleared before the library goes, so no pointer into unloaded code
    // outlives it.
    entries_ = {};
    library_.reset();
}
