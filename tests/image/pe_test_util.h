// Helpers of the image-reader tests: images written to a private temporary folder and opened from there.
#pragma once
#include "base/types.h"
#include "image/pe_file_util.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace pe_test {

// A temporary folder that is removed, with the files written through it, when it goes.
class scratch {
public:
    scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/binsift_pe_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) dir_ = buf.data();
    }
    ~scratch()
    {
        for (const std::string& f : files_) ::unlink(f.c_str());
        if (!dir_.empty()) ::rmdir(dir_.c_str());
    }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;

    const std::string& dir() const { return dir_; }
    // Path of a file in the folder; it is removed with the folder.
    std::string path(const std::string& name)
    {
        files_.push_back(dir_ + "/" + name);
        return files_.back();
    }
    std::string write(const std::string& name, const std::vector<u8>& bytes)
    {
        std::string p = path(name);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // The image written to a file and opened the way the scan opens it.
    std::unique_ptr<PE_FILE_UTIL> open(const std::vector<u8>& bytes, const std::string& name = "image.exe")
    {
        return std::unique_ptr<PE_FILE_UTIL>(new PE_FILE_UTIL(write(name, bytes)));
    }

private:
    std::string dir_;
    std::vector<std::string> files_;
};

inline std::vector<std::string> region_names(const PE_FILE_UTIL& pe)
{
    std::vector<std::string> out;
    for (const string_offset_size& r : pe.regions) out.push_back(r.name);
    return out;
}

}  // namespace pe_test
