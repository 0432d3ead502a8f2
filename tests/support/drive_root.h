// A scratch folder of the running test that stands for a drive. Settings file
// names are canonical and start with a drive ("C:\..."); on Windows the folder is
// used by its full name, while the portable build opens such a name relative to
// the current directory, so there the files live below a "C:" folder and the
// current directory moves to its parent while the object lives.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/read_file.h"

namespace testsupport {

class DriveRoot {
  public:
    // The folder is named `prefix` + the running test's name and starts empty.
    explicit DriveRoot(const std::string& prefix) {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        base_ = std::filesystem::path(testing::TempDir()) / (prefix + info->name());
        std::filesystem::remove_all(base_);
#if defined(_WIN32)
        std::filesystem::create_directories(base_);
        root_ = base_.string();
#else
        std::filesystem::create_directories(base_ / "C:");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(base_);
        root_ = "C:";
#endif
    }
    ~DriveRoot() {
#if !defined(_WIN32)
        std::filesystem::current_path(previous_);
#endif
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }
    DriveRoot(const DriveRoot&) = delete;
    DriveRoot& operator=(const DriveRoot&) = delete;

    // The settings name of `relative` (backslashes or slashes) below the root.
    std::string name(const std::string& relative) const { return root_ + "\\" + relative; }

    // The file-system path of `relative` below the root.
    std::filesystem::path local(const std::string& relative) const {
        std::string path = relative;
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
#if defined(_WIN32)
        return base_ / path;
#else
        return base_ / "C:" / path;
#endif
    }

    // Writes `bytes` to `relative`, creating the folders on the way.
    void write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(local(relative).parent_path());
        std::ofstream out(local(relative), std::ios::binary);
        out << bytes;
    }

    std::string read(const std::string& relative) const {
        return readFile(local(relative).string());
    }

  private:
    std::filesystem::path base_;
    std::filesystem::path previous_;
    std::string root_;
};

}  // namespace testsupport
