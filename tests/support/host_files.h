// Host files as every test binary sees them, the in-process tests and the
// end-to-end ones alike: the bytes of a file and the names in a directory.
// Header only, so the end-to-end binary, which links none of the program,
// shares it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// Writes a host file with exactly these bytes (directories must exist).
inline void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The bytes of a host file ("" when it cannot be read).
inline std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The names in a host directory, sorted (no "." and ".."; none when it
// cannot be read).
inline std::vector<std::string> HostNames(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
