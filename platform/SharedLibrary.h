#pragma once

#include "platform/PlatformApi.h"

#include <filesystem>
#include <string>

namespace platform {

// A shared library opened by file (symbols bound at once, kept local to it) and closed
// when the holder goes. A bare file name is searched for as the system does.
class PLATFORM_API SharedLibrary {
public:
    // Opens the file. One that does not open leaves the holder closed, with the
    // system's text of why in Error().
    explicit SharedLibrary(const std::filesystem::path& file);
    // Closes the library when open.
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    // Why the file did not open, as the system words it ("<file>: cannot open shared
    // object file: ..."); "" when it opened.
    const std::string& Error() const { return error_; }

    // The address of a symbol by name; null when the library lacks it or is closed.
    void* Symbol(const char* name) const;
    // A function of the library by name, as the caller declares it; null as Symbol.
    template <class F>
    F* Function(const char* name) const
    {
        return reinterpret_cast<F*>(Symbol(name));
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace platform
