#pragma once

#include "platform/PlatformApi.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string_view>

namespace platform {

// The wording of a file error: the program's own (Russian), or the English one of the
// ZIP component (archive/), which keeps the texts of its origin.
enum class FileErrorWording { Program, ZipComponent };

// Writes a file for the user without ever destroying the previous one: the writer fills
// a temporary file in the target's folder, which is flushed, synced and renamed over the
// target. On any failure (also an exception of the writer) the temporary file is removed,
// the target stays as it was, and the error is raised: EFCreateError
// FileCreateErrorText "Не удалось создать файл "%s". %s" (for the ZIP component
// CannotCreateFileText) when the file cannot be made or written, or the writer's own
// exception. A new file gets mode 0666 & ~umask; a replaced file keeps its mode; a
// symbolic link is followed and its destination replaced.
PLATFORM_API void WriteFileAtomically(const std::filesystem::path& target,
                                      const std::function<void(std::ostream&)>& writer,
                                      FileErrorWording wording = FileErrorWording::Program);
PLATFORM_API void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                      FileErrorWording wording = FileErrorWording::Program);

// Opens a file for binary reading; EFOpenError FileOpenErrorText "Не удалось открыть
// файл "%s". %s" on failure.
PLATFORM_API void OpenInputFile(const std::filesystem::path& path, std::ifstream& stream);

// "Не удалось создать файл "%s". %s" / "Не удалось открыть файл "%s". %s" with the
// system's reason (SysErrorMessage): the program's own texts.
PLATFORM_API std::string FileCreateErrorText(const std::filesystem::path& path, int error);
PLATFORM_API std::string FileOpenErrorText(const std::filesystem::path& path, int error);
// The English texts of the ZIP component, which the loader library uses as well:
// "Cannot create file "%s". %s" / "Cannot open file "%s". %s" with the system's reason.
PLATFORM_API std::string CannotCreateFileText(const std::filesystem::path& path, int error);
PLATFORM_API std::string CannotOpenFileText(const std::filesystem::path& path, int error);

} // namespace platform
