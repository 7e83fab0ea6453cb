#pragma once
// Runs a test in a scratch working directory, where the adaptive
// equalisers write "taps.txt".

#include <child_process.h>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace atsctest {

class in_scratch_dir {
  public:
    explicit in_scratch_dir(const std::string& tag) : d_dir(tag)
    {
        char buf[4096];
        d_old = getcwd(buf, sizeof buf) ? buf : ".";
        EXPECT_EQ(chdir(d_dir.path().c_str()), 0);
    }
    ~in_scratch_dir() { EXPECT_EQ(chdir(d_old.c_str()), 0); }
    std::string file(const std::string& name) const { return d_dir.path() + "/" + name; }

  private:
    sxtest::scratch_dir d_dir;
    std::string d_old;
};

} // namespace atsctest
