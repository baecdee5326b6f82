// What every command's argument handling shares: "--opt=value" forms, file extensions in any case,
// and errors that say why a file cannot be read or written.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace shell {

// "--opt=value" becomes "--opt" "value"; everything after a lone "--" stays as it is.
std::vector<std::string> SplitOptionValues(const std::vector<std::string>& args);

// Whether the path ends in one of the extensions (".pdf"), compared without regard to case.
bool HasExtension(const std::string& path, std::initializer_list<const char*> extensions);

// Why the file cannot be read as a page ("No such file or directory", "it is a folder"); empty when it can.
std::string WhyUnreadable(const std::string& path);
// Whether a file can be written at path: its folder exists and takes new files. False with the reason.
bool CheckWritable(const std::string& path, std::string* error);

}  // namespace shell
