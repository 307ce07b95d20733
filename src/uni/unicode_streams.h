// File streams opened by names given as UTF-8, wide or UTF-16LE text; a name that does not convert exactly opens nothing.
#pragma once
#include "nv/unicode.h"

#include <fstream>
#include <string>
#include <vector>

namespace uni {

class ofstream : public std::ofstream {
public:
    ofstream() = default;
    ofstream(const std::string& name, std::ios_base::openmode mode = std::ios_base::out);
    ofstream(const std::vector<u8>& name, std::ios_base::openmode mode = std::ios_base::out);
    ofstream(const std::wstring& name, std::ios_base::openmode mode = std::ios_base::out);
    // The name as UTF-16LE bytes; the tag tells it apart from the UTF-8 byte-vector form.
    struct utf16le_name {};
    ofstream(utf16le_name, const std::vector<u8>& name, std::ios_base::openmode mode = std::ios_base::out);

    void open(const std::string& name, std::ios_base::openmode mode = std::ios_base::out);
    void open(const std::vector<u8>& name, std::ios_base::openmode mode = std::ios_base::out);
    void open(const std::wstring& name);
    void open_utf16le(const std::vector<u8>& name);
};

class ifstream : public std::ifstream {
public:
    ifstream() = default;
    ifstream(const std::vector<u8>& name, std::ios_base::openmode mode = std::ios_base::in);
    ifstream(const std::wstring& name, std::ios_base::openmode mode = std::ios_base::in);
    struct utf16le_name {};
    ifstream(utf16le_name, const std::vector<u8>& name, std::ios_base::openmode mode = std::ios_base::in);

    void open(const std::vector<u8>& name, std::ios_base::openmode mode = std::ios_base::in);
    void open_utf16le(const std::vector<u8>& name, std::ios_base::openmode mode = std::ios_base::in);
};

}  // namespace uni
