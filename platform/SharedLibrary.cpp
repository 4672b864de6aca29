/*
 * Wraps dlopen, dlsym and dlclose; a failed open keeps dlerror's text, or a fallback naming the
 * file when dlerror gives none.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(const std::filesystem::path& file)
{
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    const char* text = dlerror();
    error_ = text ? text : file.string() + ": cannot open shared object file";
}

SharedLibrary::~SharedLibrary()
{
    if (handle_) dlclose(handle_);
}

void* SharedLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

} // namespace platform
