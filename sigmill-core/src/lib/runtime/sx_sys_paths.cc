#include <sx_sys_paths.h>

#include <cstdlib>
#include <unistd.h>

namespace {
// -1 until the first query; two threads racing store the same value.
int s_pagesize = -1;
} // namespace

const char* sx_tmp_path()
{
    const char* tmp = std::getenv("TMP");
    return tmp ? tmp : "/tmp";
}

const char* sx_appdata_path()
{
    if (const char* home = std::getenv("HOME"))
        return home;
    if (const char* appdata = std::getenv("APPDATA"))
        return appdata;
    return sx_tmp_path();
}

int sx_pagesize()
{
    if (s_pagesize == -1)
        s_pagesize = getpagesize();
    return s_pagesize;
}
