#include <sx_sys_paths.h>

#include <cstdlib>
#include <unistd.h>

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
    // Asked once; the static's initialisation is safe when several threads
    // make their first buffers at the same time.
    static const int pagesize = getpagesize();
    return pagesize;
}
