// Small file and path utilities over the platform's Windows-style file calls. Paths use "\"
// (a "/" is accepted where noted); folders carry no trailing separator unless stated.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vl/wintypes.h"

// Creates every missing folder of base + relative, level by level. "/" counts as "\".
void CreatePath(const std::wstring& base, const std::wstring& relative);
// True when the path's file attributes can be read (file or folder).
bool FileExists(const std::wstring& path);
// Reads up to capacity bytes into buffer and puts a zero byte right after them (buffer must hold
// capacity + 1 bytes). The number of bytes read, or -1 when the file cannot be opened.
long ReadFileBytes(const std::wstring& path, char* buffer, std::size_t capacity);
// Creates or truncates the file and writes the bytes; false when that fails.
bool WriteFileBytes(const std::wstring& path, const void* bytes, std::size_t count);
// Folders below folder (which ends with a separator), not hidden, in the order the file system
// gives them; with recursive each entry is followed by its own sub-folders.
std::vector<std::wstring> ListFolders(const std::wstring& folder, bool recursive);
// Entries matching pattern whose archive attribute is set (hidden ones skipped); with recursive
// also inside every matching folder.
std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern, bool recursive);
// The text before the last "\" ("/" counts as "\"); empty when there is none.
std::wstring FolderOfPath(const std::wstring& path);
// The text after the last "\" ("/" counts as "\"); the whole path when there is none.
std::wstring FileNameOfPath(const std::wstring& path);
// Copies a file, replacing the target unless failIfExists; false on failure.
bool CopyFileTo(const std::wstring& from, const std::wstring& to, bool failIfExists);
