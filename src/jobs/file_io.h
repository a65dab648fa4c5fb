#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The path as UTF-8 text, which is what the program's messages are made of.
std::string PathText(const std::filesystem::path& path);
// The path named by UTF-8 text (a command line's argument). A path built from a plain string
// would read it in the ANSI code page on Windows and lose every letter outside it.
std::filesystem::path PathFromText(std::string_view utf8);

// Reads a whole file. Raises Exception "Не удалось прочитать файл NAME: reason" with the system's
// error code when it cannot be opened or read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Writes a whole file so that it is never seen half-written: the bytes go to a temporary file in
// the target's folder, are forced to the disk, and the file is renamed over the target. On failure
// the temporary file is removed, an older file of that name is left as it was, and Exception "Не
// удалось записать файл NAME: reason" is raised with the system's error code.
void WriteFileReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Writes a whole new file the same way, but never over another file: when the name is taken, the
// file gets the first free name of "NAME_2.EXT", "NAME_3.EXT", ... in the same folder (also when
// another program takes a name meanwhile). Returns the path written; raises the same Exception as
// WriteFileReplacing, naming the path asked for.
std::filesystem::path WriteFileUnderFreeName(const std::filesystem::path& path,
                                             const std::vector<uint8_t>& bytes);

// The n-th name WriteFileUnderFreeName tries: the path itself for 1, else "_n" before the
// extension ("2026_02_03_09_05.prmz", 2: "2026_02_03_09_05_2.prmz").
std::filesystem::path NumberedName(const std::filesystem::path& path, int n);

// Checks, before the contents exist, that WriteFileReplacing could write the file now (its
// folder exists and takes new files, the name is one the file system accepts). Raises the same
// Exception as WriteFileReplacing would when it could not.
void CheckFileWritable(const std::filesystem::path& path);

}  // namespace qv
