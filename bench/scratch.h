// Scratch files of the benchmarks: each one made fresh and unique in the temporary folder, so that
// benchmark programs running side by side never write into each other's files, and removed again.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

class TScratchFile {
public:
    // The name ends in `extension` (".out", ".drr") after a unique part.
    explicit TScratchFile(const std::string& extension)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "modelbench_XXXXXX").string() + extension;
        const int fd = ::mkstemps(pattern.data(), static_cast<int>(extension.size()));
        if (fd < 0)
            throw std::runtime_error("cannot create a scratch file in " + pattern);
        ::close(fd);
        name_ = pattern;
    }
    // The same, filled by write(name).
    template <class Write>
    TScratchFile(const std::string& extension, Write&& write) : TScratchFile(extension)
    {
        write(name_);
    }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    ~TScratchFile() { ::unlink(name_.c_str()); }

    const std::string& Name() const { return name_; }

private:
    std::string name_;
};
